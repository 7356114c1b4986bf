// SPDX-License-Identifier: BSD-3-Clause
#include "pdml.h"

#include <regex>

namespace oaihdrtest {
namespace {

// Turns tshark's PDML into a flat list of items per packet by matching opening tags with regular
// expressions, without building the XML tree. A packet tag starts a new entry, and the proto and
// field tags after it are added to that entry in document order, so nesting is lost. Attribute
// values pass through Unescape, and positions and sizes also through ToInt.
std::string Unescape(const std::string& s)
{
    static const std::regex entity("&(amp|lt|gt|quot|apos|#x([0-9a-fA-F]+)|#([0-9]+));");
    std::string out;
    auto last = s.cbegin();
    for (std::sregex_iterator it(s.begin(), s.end(), entity), end; it != end; ++it) {
        // Copies the plain text since the previous entity. The input is scanned once and replaced
        // text is not read again, so "&amp;lt;" becomes "&lt;" and not "<".
        out.append(last, s.cbegin() + it->position());
        const std::string e = (*it)[1];
        if (e == "amp") out += '&';
        else if (e == "lt") out += '<';
        else if (e == "gt") out += '>';
        else if (e == "quot") out += '"';
        else if (e == "apos") out += '\'';
        else out += static_cast<char>(std::stoi((*it)[2].matched ? (*it)[2].str() : (*it)[3].str(),
                                                nullptr, (*it)[2].matched ? 16 : 10));
        last = s.cbegin() + it->position() + it->length();
    }
    out.append(last, s.cend());
    return out;
}

int ToInt(const std::string& s)
{
    // std::stoi throws on an empty string, so an empty attribute is given as -1.
    return s.empty() ? -1 : std::stoi(s);
}

}  // namespace

// Returns the first match in document order, or null. The pointer leads into this packet's items
// and is valid only as long as they are.
const PdmlItem* PdmlPacket::Find(const std::string& name) const
{
    for (const auto& item : items)
        if (item.name == name)
            return &item;
    return nullptr;
}

std::vector<PdmlPacket> ParsePdml(const std::string& text)
{
    static const std::regex element("<(packet|proto|field)\\b([^>]*)>");
    static const std::regex attribute("([a-z]+)=\"([^\"]*)\"");
    std::vector<PdmlPacket> packets;
    for (std::sregex_iterator it(text.begin(), text.end(), element), end; it != end; ++it) {
        const std::string tag = (*it)[1];
        if (tag == "packet") {
            packets.emplace_back();
            continue;
        }
        if (packets.empty())
            continue;
        PdmlItem item;
        item.tag = tag;
        const std::string attrs = (*it)[2];
        for (std::sregex_iterator a(attrs.begin(), attrs.end(), attribute); a != end; ++a) {
            const std::string key = (*a)[1];
            // Unescaped only after the attribute is cut out, as a quote inside the value is still
            // "&quot;" then and cannot end the match early.
            const std::string value = Unescape((*a)[2]);
            if (key == "name") item.name = value;
            else if (key == "showname") item.showname = value;
            else if (key == "show") item.show = value;
            else if (key == "value") item.value = value;
            else if (key == "pos") item.pos = ToInt(value);
            else if (key == "size") item.size = ToInt(value);
        }
        packets.back().items.push_back(item);
    }
    return packets;
}

}  // namespace oaihdrtest
