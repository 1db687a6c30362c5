#pragma once

#include <QString>

namespace TestPaths {
inline QString sourceDir()
{
    return QStringLiteral(QUILMIP_SOURCE_DIR);
}
inline QString programBinary()
{
    return QStringLiteral(QUILMIP_BINARY);
}
inline QString serviceBinary()
{
    return QStringLiteral(QUILMIP_SERVICE_BINARY);
}
} // namespace TestPaths
