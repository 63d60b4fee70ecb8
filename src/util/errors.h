// The error vocabulary shared by every module. Callers catch by type:
//  - ValueError: bad input; its message is shown to the user unchanged.
//  - ApplicationClosed: the core is stopping.
//  - TelemetryUnavailable: a capture probe could not answer (the only error probes raise).
// Operating-system and database failures use std::runtime_error / std::system_error.
#pragma once

#include <exception>
#include <string>
#include <utility>

namespace corvane {

class MessageError : public std::exception {
public:
    explicit MessageError(std::string message) : message_(std::move(message)) {}
    const char* what() const noexcept override { return message_.c_str(); }
    const std::string& message() const noexcept { return message_; }

private:
    std::string message_;
};

class ValueError : public MessageError {
public:
    using MessageError::MessageError;
};

class ApplicationClosed : public MessageError {
public:
    ApplicationClosed() : MessageError("Application is closed") {}
    using MessageError::MessageError;
};

class TelemetryUnavailable : public MessageError {
public:
    using MessageError::MessageError;
};

}  // namespace corvane
