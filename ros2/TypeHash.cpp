/*
 * Writes a type and the types it uses as one JSON text and returns the SHA-256 of that text behind
 * a version prefix. The function of() finds the type, collect gathers the referenced ones in a map
 * sorted by name, and write appends the descriptions to a shared stream. The digest covers the
 * exact bytes, so a changed space, key order or sort order gives a different hash.
 */
#include "TypeHash.h"

#include <Poco/DigestEngine.h>
#include <Poco/SHA2Engine.h>

#include <map>
#include <sstream>

namespace TypeHash {

namespace {

// The result points into the caller's vector, which must not change while the pointer is in use.
const Description* find(const std::string& name, const std::vector<Description>& known) {
    for (const Description& d : known) {
        if (d.typeName == name) return &d;
    }
    return nullptr;
}

// Python's json.dumps(ensure_ascii=True) of a string; the names here are plain ASCII.
std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// As json.dumps(separators=(', ', ': ')) writes a description without default values.
void write(std::ostringstream& json, const Description& d) {
    json << "{\"type_name\": " << quoted(d.typeName) << ", \"fields\": [";
    for (std::size_t i = 0; i < d.fields.size(); ++i) {
        const Field& f = d.fields[i];
        // typeId is an int, so it is written in digits; a std::uint8_t would go into the stream as
        // a character.
        json << (i > 0 ? ", " : "") << "{\"name\": " << quoted(f.name) << ", \"type\": {\"type_id\": " << f.typeId
             << ", \"capacity\": " << f.capacity << ", \"string_capacity\": " << f.stringCapacity
             << ", \"nested_type_name\": " << quoted(f.nestedType) << "}}";
    }
    json << "]}";
}

// Every type `name` uses, directly or through others; false if one is unknown.
bool collect(const Description& d, const std::vector<Description>& known, std::map<std::string, const Description*>& used) {
    for (const Field& f : d.fields) {
        if (f.nestedType.empty() || used.count(f.nestedType) > 0) continue;
        const Description* nested = find(f.nestedType, known);
        // One unknown type fails the whole walk, and of() then returns an empty string rather than
        // a hash of an incomplete description.
        if (nested == nullptr) return false;
        // Recorded before descending, which also ends the walk on types that refer to each other.
        used[f.nestedType] = nested;
        if (!collect(*nested, known, used)) return false;
    }
    return true;
}

}  // namespace

std::string of(const std::string& typeName, const std::vector<Description>& known) {
    const Description* main = find(typeName, known);
    std::map<std::string, const Description*> used;  // sorted by name, as rosidl sorts them
    if (main == nullptr || !collect(*main, known, used)) return "";
    std::ostringstream json;
    json << "{\"type_description\": ";
    write(json, *main);
    json << ", \"referenced_type_descriptions\": [";
    bool first = true;
    for (const auto& entry : used) {
        if (!first) json << ", ";
        first = false;
        write(json, *entry.second);
    }
    json << "]}";
    Poco::SHA2Engine sha(Poco::SHA2Engine::SHA_256);
    sha.update(json.str());
    return "RIHS01_" + Poco::DigestEngine::digestToHex(sha.digest());
}

}  // namespace TypeHash
