/*
 * Generates the simulated firmware package from one fixed table of entries. Image contents come
 * from hashing the file name with FNV-1a and feeding that seed into xorshift32, so every process
 * produces the same bytes and digests. imageDigest computes all digests once, fuConfigText writes
 * the versions into XML, and layOut writes the images and then the description under a root.
 * applyVersions copies each row's version into the identity record slot that row names. Rows whose
 * size is 0 yield no file and no digest.
 */
#include "SimFirmwarePackage.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <fstream>
#include <map>

#include "hardware/FirmwareImageEntry.hpp"

namespace SimFirmwarePackage {

const std::vector<Entry>& entries()
{
    // Row 0 is the package itself (slot 0); the seven sized rows are images, and the last two rows
    // only carry versions.
    static const std::vector<Entry> table = {
        {"", 0, firmwareEntry(1, 0, 0, 0), 0}, // the package
        {"kinetis_fw.bin", 3, firmwareEntry(2, 1, 0, 3), 32 * 1024},
        {"stm32_fw.bin", 8, firmwareEntry(3, 4, 1, 7), 96 * 1024},
        {"Si9396Rx.bin", 9, firmwareEntry(1, 8, 2, 0), 48 * 1024},
        {"Si9396Tx.bin", 10, firmwareEntry(1, 8, 2, 1), 48 * 1024},
        {"mcdp2900.bin", 11, firmwareEntry(7, 2, 0, 1), 64 * 1024},
        {"dp_asic_fw.bin", 12, firmwareEntry(4, 0, 3, 2), 64 * 1024},
        {"dp_new_asic_fw.bin", 13, firmwareEntry(5, 1, 0, 4), 64 * 1024},
        {"ZR2S-core", 1, firmwareEntry(1, 6, 0, 0), 0},
        {"ZR2S-menu", 2, firmwareEntry(1, 6, 0, 0), 0},
    };
    return table;
}

std::vector<uint8_t> noiseBytes(uint32_t seed, size_t count)
{
    // xorshift32
    uint32_t state = seed;
    std::vector<uint8_t> bytes(count);
    for (uint8_t& byte : bytes) {
        // The 13/17/5 xorshift steps keep a zero state at zero, which is why the seed has to be
        // non-zero; each byte is the top 8 bits of the state.
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        byte = static_cast<uint8_t>(state >> 24);
    }
    return bytes;
}

std::vector<uint8_t> imageBytes(const std::string& file)
{
    for (const Entry& entry : entries()) {
        // Rows with size 0, including the package row with its empty name, never produce bytes.
        if (entry.size == 0 || file != entry.file) {
            continue;
        }
        // Seeded from the name: the same bytes in every process.
        uint32_t seed = 2166136261u;
        for (char c : file) {
            seed = (seed ^ static_cast<uint8_t>(c)) * 16777619u;
        }
        return noiseBytes(seed, entry.size);
    }
    return {};
}

std::string imageDigest(const std::string& file)
{
    // Made once: the boards ask with every boot configuration request.
    static const std::map<std::string, std::string> digests = [] {
        std::map<std::string, std::string> table;
        for (const Entry& entry : entries()) {
            const std::vector<uint8_t> bytes = imageBytes(entry.file);
            // Only sized images get a digest; any other name falls through to the empty string
            // below.
            if (!bytes.empty()) {
                FirmwareImageEntry image;
                image.setDigestOf(bytes.data(), bytes.size());
                // The digest is kept as raw bytes, sizeof image.digest long, not as hex text.
                table[entry.file] =
                    std::string(reinterpret_cast<const char*>(image.digest), sizeof image.digest);
            }
        }
        return table;
    }();
    const auto found = digests.find(file);
    return found != digests.end() ? found->second : std::string();
}

namespace {

std::string versionAttribute(const UidFirmwareEntry& version)
{
    char text[64];
    // Prints version[3] first and version[0] after the "b", in the quoted four-field form used for
    // both the package and its files.
    std::snprintf(text, sizeof text, "'value'; '%u.%u.%ub%u'; ''; ''", version[3], version[2], version[1],
                  version[0]);
    return text;
}

bool makeDirectories(const std::string& path)
{
    // Creates each prefix in turn, starting after position 0 so that a leading slash gives no
    // empty prefix: "/a/b" makes "/a" and then "/a/b"; an existing directory (EEXIST) is not an
    // error.
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        if (!part.empty() && ::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) {
            return false;
        }
        if (slash == std::string::npos) {
            return true;
        }
    }
}

bool exists(const std::string& path)
{
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

bool write(const std::string& path, const void* data, size_t length)
{
    // Replaces any file already at the path.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(length));
    return static_cast<bool>(out);
}

} // namespace

std::string fuConfigText()
{
    const std::vector<Entry>& table = entries();
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PACKAGE version=\"" +
                       versionAttribute(table[0].version) +
                       "\" revision=\"'value'; '0'; ''; ''\">\n  <FILES>\n";
    // Starts at 1 because row 0 supplies the PACKAGE version above; the two version-only rows are
    // listed as FILE elements too.
    for (size_t i = 1; i < table.size(); ++i) {
        text += std::string("    <FILE file=\"") + table[i].file + "\" version=\"" +
                versionAttribute(table[i].version) + "\"/>\n";
    }
    return text + "  </FILES>\n</PACKAGE>\n";
}

std::string layOut(const std::string& root)
{
    const std::string directory = root + "/usr/share/firmware/main";
    if (!makeDirectories(directory)) {
        // Returns the directory that could not be made.
        return directory;
    }
    // A package a test wrote beforehand stays as it is.
    const std::string description = directory + "/fu_config.xml";
    // Either description present leaves the whole directory as it is; existing images are not
    // checked or rewritten.
    if (exists(description) || exists(directory + "/version.xml")) {
        return "";
    }
    // Images are written before the description, so a failed image write returns its path and
    // leaves fu_config.xml unwritten.
    for (const Entry& entry : entries()) {
        if (entry.size == 0) {
            continue;
        }
        const std::vector<uint8_t> bytes = imageBytes(entry.file);
        if (!write(directory + "/" + entry.file, bytes.data(), bytes.size())) {
            return directory + "/" + entry.file;
        }
    }
    const std::string text = fuConfigText();
    return write(description, text.data(), text.size()) ? "" : description;
}

void applyVersions(UidImageFields& fields)
{
    for (const Entry& entry : entries()) {
        // Each table row fills its own slot; the table uses every slot number once.
        fields.firmwareVersions[entry.slot] = entry.version;
    }
}

} // namespace SimFirmwarePackage
