#pragma once

#include <QList>
#include <QLockFile>
#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>
#include <optional>

class QLocalServer;
class QLocalSocket;

// One running copy per user, window or service: a lock file in the user's runtime folder, and a
// local socket beside it through which a later copy asks the first one to show its window, or
// which program it is.
class SingleInstanceGuard : public QObject
{
    Q_OBJECT

public:
    // The program that holds the guard.
    enum class Face
    {
        Window,
        Service
    };

    // folder: the user's runtime folder; face: this program; name: the name of lock and socket.
    explicit SingleInstanceGuard(const QString &folder, Face face = Face::Window,
                                 const QString &name = QStringLiteral("QuilmIP"));
    ~SingleInstanceGuard() override;

    // True in the first copy, which then holds the lock until it ends. A lock left behind by
    // a copy that died does not count.
    bool claim();
    // Gives up lock and socket before the process ends, so that a copy started now (the
    // restart after an update) is the first one.
    void release();
    // In a later copy: asks the first copy to bring its window forward. Its answer: whether the
    // window came to the front (false: the desktop kept it back); none from a copy that does not
    // answer within a few seconds.
    std::optional<bool> askFirstCopyToShow() const;
    // In the first copy: tells the copies that asked since showRequested whether the window came
    // to the front.
    void answerShow(bool inFront);
    // Which program runs now, without claiming anything: none where no copy listens. One that
    // does not answer within a second counts as the window, the face that came first.
    std::optional<Face> runningFace() const;
    // In a later copy: which program the first copy is; one not listening yet counts as the
    // window.
    Face firstCopyFace() const { return runningFace().value_or(Face::Window); }

signals:
    void showRequested();

private:
    void acceptConnection();

    Face m_face;
    QString m_socketPath;
    QLockFile m_lock;
    QLocalServer *m_server = nullptr;
    QList<QPointer<QLocalSocket>> m_waitingForShow;
};

// The exit status of a copy turned away because the other program (window or service) runs.
inline constexpr int otherFaceRunsExitCode = 3;

// The user's runtime folder (XDG_RUNTIME_DIR), private to the user.
QString userRuntimeFolder();
