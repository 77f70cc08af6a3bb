// Version information outside Windows: the ".cep_version" section of an ELF
// file, found through the section headers. Every field is read with the
// file's own class (32 or 64 bits) and byte order, and checked against the
// file's size before it is used.

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <new>
#include <string_view>

#include "common/AnsiText.h"
#include "ui/VersionResource.h"

namespace cep::version {

namespace {

constexpr char kSectionName[] = ".cep_version";
constexpr char kMagic[] = "CEPVERINFO";  // with its NUL
// A version resource is at most 64 KiB on Windows; so is ours.
constexpr uint64_t kMaxBlock = 0xFFFF;
constexpr uint64_t kMaxNames = 1 << 20;

class TFile {
  public:
    explicit TFile(const std::string& name)
        : FDescriptor(::open(name.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK)) {}
    ~TFile() {
        if (FDescriptor >= 0)
            ::close(FDescriptor);
    }
    TFile(const TFile&) = delete;
    TFile& operator=(const TFile&) = delete;

    /// Regular files only: a FIFO or a device never yields version info.
    bool Open(uint64_t& size) const {
        struct stat st {};
        if (FDescriptor < 0 || ::fstat(FDescriptor, &st) != 0 || !S_ISREG(st.st_mode))
            return false;
        size = static_cast<uint64_t>(st.st_size);
        return true;
    }
    bool Read(uint64_t offset, void* buffer, uint64_t length) const {
        auto* out = static_cast<unsigned char*>(buffer);
        while (length > 0) {
            const ssize_t n = ::pread(FDescriptor, out, length, static_cast<off_t>(offset));
            if (n <= 0)
                return false;
            out += n;
            offset += static_cast<uint64_t>(n);
            length -= static_cast<uint64_t>(n);
        }
        return true;
    }

  private:
    int FDescriptor;
};

/// Reads unsigned fields of 1, 2, 4 or 8 bytes in the file's byte order.
class TFields {
  public:
    explicit TFields(bool bigEndian) : FBigEndian(bigEndian) {}
    uint64_t Get(const unsigned char* p, int size) const {
        uint64_t value = 0;
        for (int i = 0; i < size; ++i)
            value |= uint64_t{p[FBigEndian ? size - 1 - i : i]} << (8 * i);
        return value;
    }

  private:
    bool FBigEndian;
};

struct TSection {
    uint64_t offset = 0;
    uint64_t size = 0;
};

/// Where the fields of the file header and of a section header lie, for one
/// class (32 or 64 bits) and byte order, and what the file header says of
/// its section headers.
struct TElfLayout {
    bool is64 = false;
    TFields fields{false};
    int word = 4;  // an address or offset: 4 or 8 bytes
    int linkAt = 0, offsetAt = 0, sizeAt = 0;
    uint64_t shoff = 0, shentsize = 0, shnum = 0, shstrndx = 0;
};

/// The file header of an ELF file of either class and byte order.
bool ReadFileHeader(const TFile& file, uint64_t fileSize, TElfLayout& elf) {
    unsigned char header[sizeof(Elf64_Ehdr)] = {};
    if (fileSize < EI_NIDENT || !file.Read(0, header, EI_NIDENT))
        return false;
    if (std::memcmp(header, ELFMAG, SELFMAG) != 0)
        return false;
    elf.is64 = header[EI_CLASS] == ELFCLASS64;
    if (!elf.is64 && header[EI_CLASS] != ELFCLASS32)
        return false;
    if (header[EI_DATA] != ELFDATA2LSB && header[EI_DATA] != ELFDATA2MSB)
        return false;
    elf.fields = TFields(header[EI_DATA] == ELFDATA2MSB);
    const uint64_t headerSize = elf.is64 ? sizeof(Elf64_Ehdr) : sizeof(Elf32_Ehdr);
    if (fileSize < headerSize || !file.Read(0, header, headerSize))
        return false;

    const bool is64 = elf.is64;
    const TFields& f = elf.fields;
    elf.word = is64 ? 8 : 4;
    elf.linkAt = is64 ? 0x28 : 0x18;
    elf.offsetAt = is64 ? 0x18 : 0x10;
    elf.sizeAt = is64 ? 0x20 : 0x14;
    elf.shoff = f.Get(header + (is64 ? 0x28 : 0x20), elf.word);
    elf.shentsize = f.Get(header + (is64 ? 0x3A : 0x2E), 2);
    elf.shnum = f.Get(header + (is64 ? 0x3C : 0x30), 2);
    elf.shstrndx = f.Get(header + (is64 ? 0x3E : 0x32), 2);
    const uint64_t entry = is64 ? sizeof(Elf64_Shdr) : sizeof(Elf32_Shdr);
    return elf.shoff != 0 && elf.shentsize >= entry && elf.shoff <= fileSize;
}

/// The section headers, all of them; their count and the index of the
/// names' section made final (more than 0xFF00 sections keep the real
/// figures in section 0).
bool ReadSectionTable(const TFile& file, uint64_t fileSize, TElfLayout& elf,
                      std::vector<unsigned char>& table) {
    std::vector<unsigned char> first(elf.shentsize);
    if (elf.shoff + elf.shentsize > fileSize || !file.Read(elf.shoff, first.data(), elf.shentsize))
        return false;
    if (elf.shnum == 0)
        elf.shnum = elf.fields.Get(first.data() + elf.sizeAt, elf.word);
    if (elf.shstrndx == SHN_XINDEX)
        elf.shstrndx = elf.fields.Get(first.data() + elf.linkAt, 4);
    if (elf.shnum == 0 || elf.shstrndx >= elf.shnum ||
        elf.shnum > (fileSize - elf.shoff) / elf.shentsize)
        return false;
    table.resize(elf.shnum * elf.shentsize);
    return file.Read(elf.shoff, table.data(), table.size());
}

/// The section names, ending in a NUL of their own.
bool ReadSectionNames(const TFile& file, uint64_t fileSize, const TElfLayout& elf,
                      const std::vector<unsigned char>& table, std::vector<char>& names) {
    const unsigned char* strtab = table.data() + elf.shstrndx * elf.shentsize;
    const uint64_t namesOffset = elf.fields.Get(strtab + elf.offsetAt, elf.word);
    const uint64_t namesSize = elf.fields.Get(strtab + elf.sizeAt, elf.word);
    if (namesSize == 0 || namesSize > kMaxNames || namesOffset > fileSize ||
        namesSize > fileSize - namesOffset)
        return false;
    names.assign(namesSize + 1, '\0');
    return file.Read(namesOffset, names.data(), namesSize);
}

bool FindSection(const TFile& file, uint64_t fileSize, TSection& found) {
    TElfLayout elf;
    std::vector<unsigned char> table;
    std::vector<char> names;
    if (!ReadFileHeader(file, fileSize, elf) || !ReadSectionTable(file, fileSize, elf, table) ||
        !ReadSectionNames(file, fileSize, elf, table, names))
        return false;
    const uint64_t namesSize = names.size() - 1;
    const int nameAt = 0, typeAt = 4;
    for (uint64_t i = 0; i < elf.shnum; ++i) {
        const unsigned char* sh = table.data() + i * elf.shentsize;
        const uint64_t name = elf.fields.Get(sh + nameAt, 4);
        if (name >= namesSize || std::strcmp(names.data() + name, kSectionName) != 0)
            continue;
        if (elf.fields.Get(sh + typeAt, 4) == SHT_NOBITS)
            return false;
        found.offset = elf.fields.Get(sh + elf.offsetAt, elf.word);
        found.size = elf.fields.Get(sh + elf.sizeAt, elf.word);
        return found.size > 0 && found.size <= kMaxBlock && found.offset <= fileSize &&
               found.size <= fileSize - found.offset;
    }
    return false;
}

/// The value of `key` in the block, matched regardless of ASCII case.
bool QueryValue(const std::vector<unsigned char>& block, std::string_view key,
                const unsigned char*& value, uint32_t& length) {
    const size_t size = block.size();
    if (size < sizeof kMagic || std::memcmp(block.data(), kMagic, sizeof kMagic) != 0)
        return false;
    size_t at = sizeof kMagic;
    while (at < size && block[at] != 0) {
        const size_t keyStart = at;
        while (at < size && block[at] != 0)
            ++at;
        if (at + 3 > size)
            return false;
        const std::string_view entry(reinterpret_cast<const char*>(block.data()) + keyStart,
                                     at - keyStart);
        const size_t valueLength = block[at + 1] | (size_t{block[at + 2]} << 8);
        at += 3;
        if (valueLength > size - at)
            return false;
        if (entry.size() == key.size() && AsciiLowerCase(entry) == AsciiLowerCase(key)) {
            value = block.data() + at;
            length = static_cast<uint32_t>(valueLength);
            return true;
        }
        at += valueLength;
    }
    return false;
}

}  // namespace

uint32_t FileVersionInfoSize(const std::string& fileName) noexcept {
    try {
        const TFile file(fileName);
        uint64_t fileSize = 0;
        TSection section;
        if (!file.Open(fileSize) || !FindSection(file, fileSize, section))
            return 0;
        return static_cast<uint32_t>(section.size);
    } catch (const std::bad_alloc&) {  // no room for a header table: no version information
        return 0;
    }
}

bool ReadFileVersionInfo(const std::string& fileName, uint32_t size,
                         std::vector<unsigned char>& block) noexcept {
    try {
        const TFile file(fileName);
        uint64_t fileSize = 0;
        TSection section;
        if (!file.Open(fileSize) || !FindSection(file, fileSize, section) || section.size < size)
            return false;
        block.assign(size, 0);
        return file.Read(section.offset, block.data(), size);
    } catch (const std::bad_alloc&) {  // no room for the block: it cannot be read
        return false;
    }
}

bool QueryTranslation(const std::vector<unsigned char>& block, uint16_t& language,
                      uint16_t& codePage) noexcept {
    const unsigned char* value = nullptr;
    uint32_t length = 0;
    if (!QueryValue(block, "\\VarFileInfo\\Translation", value, length) || length < 4)
        return false;
    language = static_cast<uint16_t>(value[0] | (value[1] << 8));
    codePage = static_cast<uint16_t>(value[2] | (value[3] << 8));
    return true;
}

bool QueryText(const std::vector<unsigned char>& block, const std::string& subBlock,
               std::string& text) {
    const unsigned char* value = nullptr;
    uint32_t length = 0;
    if (!QueryValue(block, subBlock, value, length) || length == 0)
        return false;
    const auto* chars = reinterpret_cast<const char*>(value);
    const std::string_view raw(chars, ::strnlen(chars, length));
    // "\StringFileInfo\LLLLCCCC\Name": the block's name ends in its code page.
    // UTF-8 (FDE9) is kept; every other code page is read as Windows-1252.
    const std::string_view prefix = "\\StringFileInfo\\";
    const bool utf8 = subBlock.size() > prefix.size() + 8 &&
                      AsciiLowerCase(subBlock.substr(prefix.size() + 4, 4)) == "fde9";
    text = utf8 ? std::string(raw) : Win1252ToUtf8(raw);
    return true;
}

bool FileLastWriteDos(const std::string& fileName, TLocalStamp& stamp) noexcept {
    struct stat st {};
    if (::stat(fileName.c_str(), &st) != 0)
        return false;
    std::tm local{};
    if (::localtime_r(&st.st_mtime, &local) == nullptr)
        return false;
    stamp.year = local.tm_year + 1900;
    if (stamp.year < 1980 || stamp.year > 2107)
        return false;
    stamp.month = local.tm_mon + 1;
    stamp.day = local.tm_mday;
    stamp.hour = local.tm_hour;
    stamp.minute = local.tm_min;
    stamp.second = local.tm_sec / 2 * 2;
    return true;
}

}  // namespace cep::version
