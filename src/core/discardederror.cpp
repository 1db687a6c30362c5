#include "core/discardederror.h"

#include "core/apperror.h"
#include "core/oneline.h"

#include <QCoreApplication>
#include <QDebug>
#include <exception>

void reportDiscardedError(const char *where) noexcept
{
    const std::exception_ptr error = std::current_exception();
    if (!error)
        return;
    QString text;
    try {
        try {
            std::rethrow_exception(error);
        } catch (const SilentAbort &) {
            return;
        } catch (const AppError &appError) {
            text = appError.message();
        } catch (const std::exception &other) {
            text = QString::fromLocal8Bit(other.what());
        } catch (...) {
            text = QCoreApplication::translate("DiscardedError", "unbekannter Fehler");
        }
        qWarning().noquote() << QCoreApplication::translate("DiscardedError",
                                                            "QuilmIP: Fehler verworfen (%1): %2")
                                    .arg(QString::fromUtf8(where), asOneLine(text));
    } catch (...) {
        // Nothing must escape from the place that discards the error.
    }
}
