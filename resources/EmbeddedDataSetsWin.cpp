// The data sets as Windows carries them: RCDATA resources of the
// executable, stored byte for byte, written out as they are.

#include <windows.h>

#include <algorithm>

#include "resources/EmbeddedDataSets.h"

namespace cep {

namespace {

struct TSpan {
    const unsigned char* data = nullptr;
    std::size_t size = 0;
};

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

}  // namespace

bool TEmbeddedDataSetSource::IsSample() const {
#ifdef CEP_SAMPLE_RELEASE
    return true;
#else
    return false;
#endif
}

bool TEmbeddedDataSetSource::Contains(const std::string& name) const {
    return Find(name).data != nullptr;
}

std::size_t TEmbeddedDataSetSource::CompressedSize(const std::string& name) const {
    return Find(name).size;
}

void TEmbeddedDataSetSource::Extract(const std::string& name, const std::string& fileName) const {
    const TSpan resource = Find(name);
    if (resource.data == nullptr)
        throw TDataSetError("Resource " + name + " not found");
    TDataSetWriter out(fileName);
    for (std::size_t done = 0; done < resource.size; done += kExtractChunkBytes)
        out.Write(resource.data + done, std::min(kExtractChunkBytes, resource.size - done));
    out.Close();
}

const TEmbeddedDataSetSource& EmbeddedDataSets() {
    static const TEmbeddedDataSetSource source;
    return source;
}

}  // namespace cep
