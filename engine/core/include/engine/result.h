#pragma once
// An expected failure (a file, the store, the network) comes back as a Result that the caller
// must look at. Programmer mistakes are assertions; soft failures are log lines.
#include <cassert>
#include <string>
#include <utility>
#include <variant>

namespace engine {

struct Error {
    std::string message;
};

template <typename T>
class [[nodiscard]] Result {
public:
    Result(T value) : state_(std::move(value)) {}
    Result(Error error) : state_(std::move(error)) {}

    bool ok() const { return std::holds_alternative<T>(state_); }
    explicit operator bool() const { return ok(); }

    T& value() {
        assert(ok() && "Result::value() on a failed result");
        return std::get<T>(state_);
    }
    const T& value() const {
        assert(ok() && "Result::value() on a failed result");
        return std::get<T>(state_);
    }
    T release() { return std::move(value()); }
    const std::string& error() const {
        assert(!ok() && "Result::error() on a good result");
        return std::get<Error>(state_).message;
    }

private:
    std::variant<T, Error> state_;
};

/// A result without a value: success or an error message.
class [[nodiscard]] Status {
public:
    Status() = default;
    Status(Error error) : error_(std::move(error.message)), failed_(true) {}
    bool ok() const { return !failed_; }
    explicit operator bool() const { return ok(); }
    const std::string& error() const { return error_; }

private:
    std::string error_;
    bool failed_ = false;
};

}   // namespace engine
