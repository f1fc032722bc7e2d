#pragma once
// Writes an integer, optionally between a prefix and a postfix, into an
// interface label without building a string: the characters go into one
// static 128-character buffer, backwards, are reversed once and copied by
// the label. A text longer than the buffer loses its front, so the number
// and the postfix always show.
#include <cstdint>
#include <string_view>

namespace engine {
class Text;
}

namespace MorvaneNamespace {

// int, long and long long each have their overload, so any 64-bit integer
// (int64_t is long on some platforms and long long on others) matches one.
class IntegerText {
public:
    static constexpr int kCapacity = 128;

    static void SetText(engine::Text& label, int number);
    static void SetText(engine::Text& label, long number) { SetText(label, static_cast<long long>(number)); }
    static void SetText(engine::Text& label, long long number);
    static void SetText(engine::Text& label, int number, std::string_view prefix, std::string_view postfix);

private:
    static void SetInteger(long long number);
    static void AddStringToArray(std::string_view str);
    static void Append(char c);
    static void ReverseArray();
    static void HandOver(engine::Text& label);

    static inline char arr[kCapacity];
    static inline int charIndex = 0;
};

}  // namespace MorvaneNamespace
