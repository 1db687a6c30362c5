#include "ui/fieldchannels.h"

#include "core/apperror.h"
#include "ui_mainwindow.h"

void FieldChannels::uploadAddressFile(const QString &)
{
    throw AppError(QStringLiteral("FTP"));
}

void FieldChannels::sendMail(const QString &)
{
    throw AppError(QStringLiteral("SMTP"));
}
