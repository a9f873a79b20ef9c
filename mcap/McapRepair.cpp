/*
 * Copies the readable messages of one MCAP file into a new one, through callbacks that McapReader
 * calls in file order and that feed a McapWriter. The output is created lazily at the first
 * schema, channel or message, because its header needs the input's profile. Ids are renumbered by
 * the writer, so two maps carry each input id to its new one. Once the writer has closed, the
 * output is read again and its messages counted, and an output that fails this is deleted.
 */
#include "McapRepair.h"

#include "McapReader.h"
#include "McapWriter.h"

#include <cstdio>

namespace McapRepair {

bool repair(const std::string& in, const std::string& out, McapRepairReport& report, std::string& error) {
    McapWriter writer;
    std::string profile;
    std::map<std::uint16_t, std::uint16_t> schemaIds, channelIds;
    std::map<std::uint16_t, std::string> topics;
    bool opened = false;
    std::string openError;
    // Opened once the header's profile is known: at the first record that needs the file.
    const auto ready = [&](const std::string& profileSeen) {
        // A failed open leaves its reason in openError, so later records do not try again.
        if (!opened && openError.empty()) {
            if (writer.open(out, profileSeen.empty() ? "ros2" : profileSeen, openError)) {
                opened = true;
            }
        }
        return opened;
    };
    McapReading input;
    McapVisitor visitor;
    visitor.schema = [&](const McapSchema& s) {
        // The first definition of an id wins; a repeat is skipped. Input ids 5 and 9, say, become
        // 1 and 2.
        if (ready(input.profile) && schemaIds.count(s.id) == 0) schemaIds[s.id] = writer.addSchema(s.name, s.encoding, s.data);
    };
    visitor.channel = [&](const McapChannel& c) {
        if (!ready(input.profile) || channelIds.count(c.id) != 0) return;
        // Schema 0 is MCAP's mark for a channel without a schema, used here when the channel's
        // schema was not seen.
        channelIds[c.id] = writer.addChannel(schemaIds.count(c.schema) ? schemaIds[c.schema] : 0, c.topic, c.messageEncoding);
        topics[c.id] = c.topic;
    };
    visitor.message = [&](const McapMessage& m) {
        if (!ready(input.profile)) return false;
        // A message whose channel was not seen has no id to go under; it is passed over and not
        // counted.
        if (channelIds.count(m.channel) == 0) return true;
        // The result is not looked at: a failure stays in the writer, and close() below returns
        // false for it.
        writer.write(channelIds[m.channel], m.logTime, m.data, m.size);
        ++report.messages;
        ++report.perTopic[topics[m.channel]];
        return true;
    };
    // Nothing is created for an input that is not MCAP: the file opens at its first record.
    const bool read = McapReader::read(in, visitor, input, error);
    // An input read without a single record has not opened the output yet; ready() does so here,
    // which gives a valid file with no messages. When opening failed, nothing is removed, since
    // the path may hold someone's existing file.
    if (!openError.empty() || (read && !ready(input.profile))) {
        error = "cannot write " + out + ": " + openError;
        return false;
    }
    if (!read) {
        // Only a file this call created is deleted.
        if (opened) {
            writer.close();
            std::remove(out.c_str());
        }
        return false;
    }
    report.wasWhole = input.whole;
    report.fileBytes = input.fileBytes;
    report.keptBytes = input.keptBytes;
    report.cut = input.whole ? "" : input.cut;
    report.chunks = input.chunks;
    if (!writer.close()) {
        error = "cannot write " + out + ": " + writer.failure();
        std::remove(out.c_str());
        return false;
    }
    // What it says it wrote, read back: whole, with every message.
    McapReading check;
    std::string unread;
    std::uint64_t found = 0;
    McapVisitor counter;
    counter.message = [&](const McapMessage&) {
        ++found;
        return true;
    };
    const bool readBack = McapReader::read(out, counter, check, unread);
    if (!readBack || !check.whole || found != report.messages) {
        error = out + " did not read back whole (" + std::to_string(found) + " of " + std::to_string(report.messages) +
                " messages); it is removed";
        std::remove(out.c_str());
        return false;
    }
    return true;
}

}  // namespace McapRepair
