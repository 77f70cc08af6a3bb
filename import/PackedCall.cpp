/*
 * Builds the EXECUTE BLOCK text and fills its parameters for packed calls. A record is each field
 * after a length character, ' ' plus its size. The block walks each parameter with that encoding
 * and runs the statement once per record. Add fills parameters in order. Clear must precede reuse.
 */
#include "import/PackedCall.h"

namespace cep {

std::string BuildPackedBlock(std::span<const int> widths, std::string_view statement) {
    std::string sql = "EXECUTE BLOCK (";
    for (std::size_t p = 0; p < kPackedParameters; ++p)
        sql += std::string(p == 0 ? "" : ", ") + "R" + std::to_string(p) + " VARCHAR(" +
               std::to_string(kPackedParameterBytes) + ") CHARACTER SET WIN1252 = ?";
    sql += ") AS\nDECLARE P INTEGER;\nDECLARE N INTEGER;\n";
    for (std::size_t f = 0; f < widths.size(); ++f)
        sql += "DECLARE F" + std::to_string(f) + " VARCHAR(" + std::to_string(widths[f]) +
               ") CHARACTER SET WIN1252;\n";
    sql += "BEGIN\n";
    for (std::size_t p = 0; p < kPackedParameters; ++p) {
        const std::string r = ":R" + std::to_string(p);
        // Example: the fields "123456" and "Foo" pack as "&123456#Foo". '&' gives 6, F0 becomes
        // 123456 and P moves 7; '#' gives 3 and F1 becomes Foo. An empty parameter skips the loop.
        sql += "P = 1;\nWHILE (P <= CHAR_LENGTH(" + r + ")) DO BEGIN\n";
        for (std::size_t f = 0; f < widths.size(); ++f)
            sql += "N = ASCII_VAL(SUBSTRING(" + r + " FROM P FOR 1)) - 32; F" + std::to_string(f) +
                   " = SUBSTRING(" + r + " FROM P + 1 FOR N); P = P + 1 + N;\n";
        sql += std::string(statement) + ";\nEND\n";
    }
    return sql + "END";
}

bool TPackedCall::Add(std::span<const std::string_view> fields) {
    // The record is encoded first, so its whole size is known before a parameter is chosen.
    FRecord.clear();
    for (std::string_view field : fields) {
        if (field.size() > kPackedFieldMax)
            throw TLayoutError("A field of " + std::to_string(field.size()) +
                               " characters is too long to be packed");
        FRecord += static_cast<char>(' ' + field.size());
        FRecord += field;
    }
    // Records go to the parameter being filled, then to the next.
    for (; FFilling < kPackedParameters; ++FFilling) {
        std::string& parameter = FParameters[FFilling];
        if (parameter.size() + FRecord.size() <= kPackedParameterBytes) {
            parameter += FRecord;
            ++FRecords;
            return true;
        }
    }
    // Nothing changed; FFilling is past the last parameter, so later adds also fail until Clear.
    return false;
}

void TPackedCall::Clear() {
    for (std::string& parameter : FParameters)
        parameter.clear();
    FFilling = 0;
    FRecords = 0;
}

// The views stay valid until the next Add or Clear.
const std::vector<std::string_view>& TPackedCall::Values() {
    FValues.assign(FParameters.begin(), FParameters.end());
    return FValues;
}

}  // namespace cep
