#pragma once
// What the codec hands back: a value, or an error that says what went
// wrong and at which byte of the stream.
#include <cstddef>
#include <optional>
#include <string>
#include <utility>

namespace engine::nrbf {

struct Error {
    enum class Kind {
        Damaged,          // the bytes are not a well-formed stream of the expected record
        UnexpectedRoot,   // a well-formed stream whose root is of another class or library
        Unencodable,      // a record the writer refuses (invalid text, wrong member types)
    };
    Kind kind = Kind::Damaged;
    size_t offset = 0;  // byte of the stream where the fault was found; 0 for the writer
    std::string message;

    // "at offset 37: member 'coins' is Int32, expected Int64"
    std::string Describe() const;
};

template <class T>
struct Result {
    std::optional<T> value;
    Error error;  // meaningful only without a value

    static Result Ok(T v) { return Result{std::move(v), {}}; }
    static Result Fail(Error e) { return Result{std::nullopt, std::move(e)}; }
    explicit operator bool() const { return value.has_value(); }
};

}  // namespace engine::nrbf
