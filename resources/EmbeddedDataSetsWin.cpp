// The data sets as Windows carries them: RCDATA resources of the
// executable, stored byte for byte, written out as they are.

#include <windows.h>

#include <algorithm>

#include "import/DataSets.h"
#include "resources/EmbeddedSpan.h"

namespace cep::embedded {

TSpan Find(const std::string& name) {
    HRSRC info = FindResourceA(nullptr, name.c_str(), MAKEINTRESOURCEA(10));  // RT_RCDATA
    if (info == nullptr)
        return {};
    HGLOBAL handle = LoadResource(nullptr, info);
    if (handle == nullptr)
        return {};
    return {static_cast<const unsigned char*>(LockResource(handle)),
            static_cast<std::size_t>(SizeofResource(nullptr, info))};
}

void Write(const TSpan& carried, const std::string&, const std::string& fileName) {
    TDataSetWriter out(fileName);
    for (std::size_t done = 0; done < carried.size; done += kExtractChunkBytes)
        out.Write(carried.data + done, std::min(kExtractChunkBytes, carried.size - done));
    out.Close();
}

}  // namespace cep::embedded
