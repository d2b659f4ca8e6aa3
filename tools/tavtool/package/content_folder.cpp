// A content folder packed as scripts/pack-sample packs it: the one walk over
// its files, shared by the preview (its package) and the checker (a folder of
// sources). Depends on the package writer and the OBJ conversion.
#include "package/content_folder.h"

#include <algorithm>
#include <filesystem>

#include "package/obj_model.h"

// An empty name or a leading dot means a hidden file, left out. Any other extension is packed, and
// so is a name with no extension; only .md notes are left out.
bool content_file_packed(const std::string& file_name) {
    if (file_name.empty() || file_name[0] == '.') return false;
    const std::string ext = std::filesystem::path(file_name).extension().string();
    return ext != ".md";
}

bool content_folder_inputs(const std::string& folder, std::vector<PackageInput>* entries, std::string* error,
                           std::map<std::string, std::string>* unpackable) {
    namespace fs = std::filesystem;
    std::error_code ec;
    std::vector<fs::path> files;
    // increment(ec) ends the loop on a walk error. An error from is_regular_file goes into `kind`
    // and only makes that entry count as not a regular file.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code kind;
        if (it->is_regular_file(kind) && content_file_packed(it->path().filename().string()))
            files.push_back(it->path());
    }
    // A folder that cannot be opened or walked fails the call before `entries` is cleared, so it
    // keeps its earlier contents.
    if (ec) {
        *error = folder + ": " + ec.message();
        return false;
    }
    // The directory gives files in no set order; sorting the paths gives the name order the
    // package keeps.
    std::sort(files.begin(), files.end());
    entries->clear();
    for (const fs::path& file : files) {
        PackageInput entry;
        std::string why;
        if (file.extension() == ".obj") {
            // Models are named from the stem, so ship.obj becomes ship.mdl, and any failure is
            // recorded under that entry name.
            entry.name = file.stem().string() + ".mdl";
            if (!obj_to_model_entry(file.string(), &entry.data, &why)) {
                // Without `unpackable`, the first failure returns false and leaves `entries`
                // holding the files before it.
                if (!unpackable) {
                    *error = why;
                    return false;
                }
                (*unpackable)[entry.name] = "'" + file.filename().string() + "' does not convert to a model: " + why;
                continue;
            }
        } else if (!package_input_from_file(file.string(), &entry, &why)) {
            if (!unpackable) {
                *error = why;
                return false;
            }
            (*unpackable)[file.filename().string()] = why;
            continue;
        }
        // Without a record of them the package build refuses these.
        if (unpackable && entry.name.size() > PACKAGE_NAME_SIZE) {
            (*unpackable)[entry.name] = "'" + entry.name + "' is longer than " + std::to_string(PACKAGE_NAME_SIZE) +
                                        " bytes: a package cannot name it";
            continue;
        }
        if (unpackable && entry.data.empty()) {
            (*unpackable)[entry.name] = "'" + entry.name + "' is empty: a package cannot hold it";
            continue;
        }
        entries->push_back(std::move(entry));
    }
    return true;
}

bool content_folder_pack(const std::string& folder, std::vector<uint8_t>* package, std::string* error) {
    std::vector<PackageInput> entries;
    // The package is built only when the walk succeeds. Without `unpackable`, any file that cannot
    // become an entry fails the whole pack.
    return content_folder_inputs(folder, &entries, error) && package_build(entries, package, error);
}
