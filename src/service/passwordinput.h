#pragma once

#include <QString>
#include <optional>

// A password typed at the terminal without echo after the prompt (on standard error), or, where
// standard input is no terminal (a pipe, a file), its first line. None when nothing was given
// (the input ended before a character).
std::optional<QString> readPassword(const QString &prompt);
