#include "core/apperror.h"

bool runReportingErrors(const std::function<void()> &operation,
                        const std::function<void(const QString &)> &report)
{
    try {
        operation();
        return true;
    } catch (const SilentAbort &) {
    } catch (const AppError &error) {
        report(error.message());
    } catch (const std::exception &error) {
        report(QString::fromLocal8Bit(error.what()));
    }
    return false;
}
