#pragma once

#include "notify/notificationrun.h"

namespace Ui {
class MainWindow;
}

// The notification channels as the settings page configures them: FTP upload and e-mail.
class FieldChannels : public NotificationChannels
{
public:
    explicit FieldChannels(const Ui::MainWindow &fields) : m_fields(fields) {}

    void uploadAddressFile(const QString &path) override;
    void sendMail(const QString &address) override;

private:
    const Ui::MainWindow &m_fields;
};
