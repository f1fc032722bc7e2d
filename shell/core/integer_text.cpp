#include "shell/core/integer_text.h"

#include <algorithm>

#include "engine/ui/text.h"

namespace MorvaneNamespace {

void IntegerText::Append(char c) {
    // Built backwards, so what does not fit is the front of the final
    // text: the end, with the number, is kept.
    if (charIndex < kCapacity) arr[charIndex++] = c;
}

void IntegerText::SetInteger(long long number) {
    if (number == 0) {
        Append('0');
        return;
    }
    // The magnitude in unsigned arithmetic, so the most negative value
    // keeps all its digits.
    unsigned long long magnitude =
        number < 0 ? 0ULL - static_cast<unsigned long long>(number) : static_cast<unsigned long long>(number);
    while (magnitude > 0) {
        Append(static_cast<char>('0' + magnitude % 10));
        magnitude /= 10;
    }
    if (number < 0) Append('-');
}

void IntegerText::AddStringToArray(std::string_view str) {
    for (size_t i = str.size(); i > 0; --i) Append(str[i - 1]);
}

void IntegerText::ReverseArray() { std::reverse(arr, arr + charIndex); }

void IntegerText::HandOver(engine::Text& label) {
    label.SetCharArray(arr, 0, charIndex);
    charIndex = 0;
}

void IntegerText::SetText(engine::Text& label, int number) {
    SetInteger(number);
    ReverseArray();
    HandOver(label);
}

void IntegerText::SetText(engine::Text& label, long long number) {
    SetInteger(number);
    ReverseArray();
    HandOver(label);
}

void IntegerText::SetText(engine::Text& label, int number, std::string_view prefix, std::string_view postfix) {
    AddStringToArray(postfix);
    SetInteger(number);
    AddStringToArray(prefix);
    ReverseArray();
    HandOver(label);
}

}  // namespace MorvaneNamespace
