// The conversions between wchar_t and UTF-8 at the byte boundaries against
// ICU's converters alone, on a parameter document of 64 KB: all ASCII, and
// with a unit sign or a name outside ASCII on every line. ICU converts
// between UTF-8 and wchar_t (UTF-32) only through UTF-16, in two passes.
#include "platform/system/TextConversion.h"

#include <benchmark/benchmark.h>
#include <unicode/ustring.h>

#include <string>

namespace {

std::wstring Document(bool withNonAscii) {
    std::wstring text = L"<FDT><ParameterDocument>";
    for (int row = 0; text.size() < 64 * 1024; ++row) {
        text += L"<Variable name='pressure_" + std::to_wstring(row) + L"' value='" +
                std::to_wstring(row * 7) +
                (withNonAscii ? L"' unit='\u00B0C' label='D\u00E4mpfung \u03A9'/>"
                              : L"' unit='degC' label='Damping'/>");
    }
    return text + L"</ParameterDocument></FDT>";
}

// One ICU conversion into a buffer of `perUnit` units for each unit given.
template <class Out, class In, class Convert> Out Icu(const In& text, std::size_t perUnit, Convert convert) {
    Out out(text.size() * perUnit, 0);
    int32_t length = 0;
    UErrorCode status = U_ZERO_ERROR;
    convert(out.data(), static_cast<int32_t>(out.size()), &length, text.data(),
            static_cast<int32_t>(text.size()), &status);
    out.resize(static_cast<std::size_t>(length));
    return out;
}

std::string IcuWideToUtf8(const std::wstring& text) {
    const auto units = Icu<std::u16string>(
        text, 2, [](auto to, auto capacity, auto length, auto from, auto size, auto status) {
            u_strFromUTF32WithSub(to, capacity, length, reinterpret_cast<const UChar32*>(from), size, 0xFFFD,
                                  nullptr, status);
        });
    return Icu<std::string>(units, 3,
                            [](auto to, auto capacity, auto length, auto from, auto size, auto status) {
                                u_strToUTF8WithSub(to, capacity, length, from, size, 0xFFFD, nullptr, status);
                            });
}

std::wstring IcuUtf8ToWide(const std::string& text) {
    const auto units = Icu<std::u16string>(
        text, 1, [](auto to, auto capacity, auto length, auto from, auto size, auto status) {
            u_strFromUTF8WithSub(to, capacity, length, from, size, 0xFFFD, nullptr, status);
        });
    return Icu<std::wstring>(units, 1,
                             [](auto to, auto capacity, auto length, auto from, auto size, auto status) {
                                 u_strToUTF32WithSub(reinterpret_cast<UChar32*>(to), capacity, length, from,
                                                     size, 0xFFFD, nullptr, status);
                             });
}

// Argument 1: the document has text outside ASCII.
void BM_WideToUtf8(benchmark::State& state) {
    const std::wstring text = Document(state.range(0) != 0);
    for (auto _ : state)
        benchmark::DoNotOptimize(WideToUtf8(text));
}
void BM_WideToUtf8_IcuAlone(benchmark::State& state) {
    const std::wstring text = Document(state.range(0) != 0);
    for (auto _ : state)
        benchmark::DoNotOptimize(IcuWideToUtf8(text));
}
void BM_Utf8ToWide(benchmark::State& state) {
    const std::string text = WideToUtf8(Document(state.range(0) != 0));
    for (auto _ : state)
        benchmark::DoNotOptimize(Utf8ToWide(text));
}
void BM_Utf8ToWide_IcuAlone(benchmark::State& state) {
    const std::string text = WideToUtf8(Document(state.range(0) != 0));
    for (auto _ : state)
        benchmark::DoNotOptimize(IcuUtf8ToWide(text));
}
} // namespace

BENCHMARK(BM_WideToUtf8)->Arg(0)->Arg(1);
BENCHMARK(BM_WideToUtf8_IcuAlone)->Arg(0)->Arg(1);
BENCHMARK(BM_Utf8ToWide)->Arg(0)->Arg(1);
BENCHMARK(BM_Utf8ToWide_IcuAlone)->Arg(0)->Arg(1);
