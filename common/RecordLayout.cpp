/*
 * Checks lines of the three data sets against their record layouts and holds the field layout of a
 * postal-code record. RecordProblem first rejects any control character, then applies the rules of
 * the named data set through the small tests Digits and Blank; it returns a reason text, or an
 * empty string when the line is a record. TCepField keeps position and length as text, and
 * DecimalText turns them into an int on each read.
 */
#include "common/RecordLayout.h"

#include <charconv>
#include <cstring>
#include <string>

#include "common/Error.h"

namespace cep {

namespace {

// The whole text must parse: from_chars stops at the first character it cannot take, so a stop
// before the end, an empty text or a value beyond int raises TLayoutError; "151" gives 151, and
// "15a" raises.
int DecimalText(const char* text) {
    int value = 0;
    const char* end = text + std::strlen(text);
    const auto [stop, error] = std::from_chars(text, end, value);
    if (error != std::errc() || stop != end)
        throw TLayoutError(std::string("not a decimal number: ") + text);
    return value;
}

}  // namespace

int TCepField::Position() const {
    return DecimalText(position);
}
int TCepField::Length() const {
    return DecimalText(length);
}

namespace {

// Tests only the first count characters, and a shorter text fails.
bool Digits(std::string_view text, std::size_t count) {
    if (text.size() < count)
        return false;
    for (std::size_t i = 0; i < count; ++i)
        if (text[i] < '0' || text[i] > '9')
            return false;
    return true;
}

bool HasControl(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) < 32)
            return true;
    return false;
}

bool Blank(std::string_view text) {
    // An empty text counts as blank, because find_first_not_of then finds nothing.
    return text.find_first_not_of(' ') == std::string_view::npos;
}

}  // namespace

std::string RecordProblem(std::string_view name, std::string_view line) {
    if (HasControl(line))
        return "um caractere de controle na linha";
    if (name == "TABCEP") {
        // The exact length is checked before the code; a 164-character line gives "164 caracteres
        // em vez de 165".
        if (line.size() != kCepRecordLength)
            return std::to_string(line.size()) + " caracteres em vez de " +
                   std::to_string(kCepRecordLength);
        if (!Digits(line, 8))
            return "o CEP n\xE3o tem oito d\xEDgitos";  // não, dígitos
        return {};
    }
    if (name == "TABMUNI") {
        if (!Digits(line, kMuniCodeLength))
            return "o c\xF3"
                   "digo do munic\xEDpio n\xE3o tem seis d\xEDgitos";
        // The name is everything after the six digits; only a blank name and one longer than
        // kMuniNameMaxLength are refused here.
        const std::string_view municipality = line.substr(kMuniCodeLength);
        if (Blank(municipality))
            return "sem nome do munic\xEDpio";
        if (municipality.size() > kMuniNameMaxLength)
            return "nome do munic\xEDpio com mais de " + std::to_string(kMuniNameMaxLength) +
                   " caracteres";
        return {};
    }
    if (name == "TABCEPEXC") {
        // A blank or empty line passes; any other line needs eight leading digits, and its length
        // is not checked.
        if (!Blank(line) && !Digits(line, 8))
            return "o CEP n\xE3o tem oito d\xEDgitos";
        return {};
    }
    // An unknown data set name comes back as a reason rather than an exception.
    return "conjunto de dados desconhecido: " + std::string(name);
}

// Each field starts where the previous one ends: 19 + 70 = 89 for NM_BAIRRO, and ID_PAF covers
// 156-163, leaving 164-165 for the filler.
const std::array<TCepField, 7> CepFieldLayout = {{
    {"NU_CEP", "1", "8"},
    {"ID_TIPO_LOGR", "9", "10"},
    {"TE_DESCRICAO_CEP", "19", "70"},
    {"NM_BAIRRO", "89", "60"},
    {"SG_UF", "149", "2"},
    {"ID_MUNI_PREV", "151", "5"},
    {"ID_PAF", "156", "8"},
}};

}  // namespace cep
