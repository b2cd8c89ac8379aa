#pragma once

#include <QString>

// What an operation gives back when it can be refused: the value, or the reason in the user's
// words (empty when it succeeded).
template <typename T> struct Result {
    T value{};
    QString error;
    [[nodiscard]] bool ok() const { return error.isEmpty(); }
};
