// SPDX-License-Identifier: GPL-2.0-or-later
// The libwireshark functions a plug-in calls, as a recorder: registrations
// are kept, calls are written down as lines, and a frame is dissected over
// a tvb of the double's own. Only what the oaihdr plug-in uses.
#include <cstdarg>
#include <cstdio>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include <epan/packet.h>
#include <epan/prefs.h>
#include <epan/proto.h>
#include <epan/wmem_scopes.h>

#include "ble_context.h"
#include "libwireshark_double.h"

// Keeps what the plug-in registers and does in one State object and turns it into text that a test
// can compare. The test program drives it through the wsdouble_ functions: choose a release, run
// the plug-in's callbacks, dissect a frame through a table entry, fetch a report. The plug-in
// calls the libwireshark functions, which append lines through wsdouble_record and give back
// pointers into State. The release has to be chosen before registration and dissection, as both
// consult it. A read outside a buffer unwinds as an exception to wsdouble_dissect.
struct tvbuff {
    const guint8* data;
    gint length;
    gint offset;  // of data in the bytes handed to wsdouble_dissect, -1 for data of its own
};

// The dissector is null in a handle made by wsdouble_provide_dissector: calls to such a handle are
// recorded, not run.
struct dissector_handle {
    std::string name;
    dissector_t dissector;
};

namespace {

// Thrown by need() and caught in wsdouble_dissect, which leaves the plug-in's dissector at the
// first read out of range.
struct OutOfBounds {};

// What a tree node was added as, so that later calls on the node can be recorded by name.
struct Item {
    std::string abbrev;
    const proto_node* parent;
};

// Protocols, fields and subtrees draw their indices from the one counter nextIndex, so an index
// found in one map is in neither of the others.
struct State {
    std::vector<proto_plugin> plugins;
    std::string protocols;
    std::map<int, header_field_info*> fields;  // by index, in registration order
    std::map<int, std::string> protocolAbbrevs;
    std::map<int, int> subtrees;  // index -> place in registration order
    int nextIndex = 100;
    // A deque, because pointers to its elements are handed out and push_back must not move them;
    // tvbs and nodes need the same.
    std::deque<dissector_handle> handles;
    std::map<std::string, dissector_handle*> named;
    // Keyed by table name and value, as dissector_add_uint registers them.
    std::map<std::pair<std::string, guint32>, dissector_handle*> tables;
    std::string calls;
    bool numbersTypesBefore37 = false;
    int columnInfo = COL_INFO;
    int columnProtocol = COL_PROTOCOL;
    bool boolPreferenceIsBool = false;
    // Per dissection:
    std::deque<tvbuff> tvbs;
    std::deque<proto_node> nodes;
    std::map<const proto_node*, Item> items;
};

// Built at the first call, so it is ready even for a caller that runs during static
// initialization.
State& state() {
    static State s;
    return s;
}

// The quotes tell a null pointer from the text "null".
std::string quoted(const char* text) { return text ? "\"" + std::string(text) + "\"" : "null"; }

std::string hex(guint32 value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%x", value);
    return text;
}

// An index nobody registered still gets a text: a field whose parent is -1 reports "<index -1>".
std::string abbrevOf(int index) {
    const auto protocol = state().protocolAbbrevs.find(index);
    if (protocol != state().protocolAbbrevs.end()) return protocol->second;
    const auto field = state().fields.find(index);
    return field != state().fields.end() ? field->second->abbrev
                                         : "<index " + std::to_string(index) + ">";
}

// The root node has no entry in items and so reads "tree"; a call made without a tree reads
// "null".
std::string itemName(const proto_node* node) {
    const auto item = state().items.find(node);
    return item != state().items.end() ? item->second.abbrev : node ? "tree" : "null";
}

// An empty range right at the end passes: in 4 bytes, offset 4 with length 0 is accepted, offset 4
// with length 1 throws.
void need(const tvbuff_t* tvb, gint offset, gint length) {
    if (offset < 0 || length < 0 || offset + length > tvb->length) throw OutOfBounds{};
}

// Each byte brings its own leading space, so callers append the result directly behind a word.
std::string hexBytes(const void* data, size_t size) {
    std::string text;
    for (size_t i = 0; i < size; ++i) {
        char byte[4];
        std::snprintf(byte, sizeof byte, " %02x", static_cast<const guint8*>(data)[i]);
        text += byte;
    }
    return text;
}

// A buffer of the frame by its place; one of its own by its bytes.
std::string tvbText(const tvbuff_t* tvb) {
    const std::string length = " length " + std::to_string(tvb->length);
    return tvb->offset >= 0 ? "at " + std::to_string(tvb->offset) + length
                            : "new data" + length + " bytes" + hexBytes(tvb->data, tvb->length);
}

// A frame buffer gives a line such as "call_dissector name at 17 length 20"; the data part appears
// only when data is not null.
void recordCall(const char* what, dissector_handle_t handle, tvbuff_t* tvb, const void* data,
                size_t dataSize) {
    std::string line =
        std::string(what) + " " + (handle ? handle->name : "null") + " " + tvbText(tvb);
    if (data) line += " data" + hexBytes(data, dataSize);
    wsdouble_record(line.c_str());
}

// Releases before 3.7 had FT_PCRE right after FT_FRAMENUM (3.4's ftypes.h; 3.2
// taken to be alike), so from there on their type numbers are one above those
// of the headers the double is built with.
const char* ftypeName(ftenum registered) {
    // Under the old numbering FT_FRAMENUM + 2 is what the built headers call FT_FRAMENUM + 1;
    // types up to FT_FRAMENUM are the same in both.
    int type = registered;
    if (state().numbersTypesBefore37 && type > FT_FRAMENUM) {
        if (type == FT_FRAMENUM + 1) return "FT_PCRE";
        --type;
    }
    switch (type) {
        case FT_PROTOCOL: return "FT_PROTOCOL";
        case FT_BOOLEAN: return "FT_BOOLEAN";
        case FT_UINT8: return "FT_UINT8";
        case FT_UINT16: return "FT_UINT16";
        case FT_UINT24: return "FT_UINT24";
        case FT_UINT32: return "FT_UINT32";
        case FT_INT8: return "FT_INT8";
        case FT_BYTES: return "FT_BYTES";
        case FT_EUI64: return "FT_EUI64";
        default: return "FT_other";
    }
}

// tshark -G fields shows no base for BASE_NONE.
const char* baseName(int display) {
    switch (display) {
        case BASE_NONE: return "";
        case BASE_DEC: return "BASE_DEC";
        case BASE_HEX: return "BASE_HEX";
        default: return "BASE_other";
    }
}

}  // namespace

// The controls of the test program.

// COL_INFO and COL_PROTOCOL as each release's column-utils.h numbers them
// (3.4's and 4.0's alike; 4.4 dropped columns before both, 4.6 added one
// between them); 3.2 is taken to number them as 3.4.
struct ReleaseColumns {
    int release;  // major * 100 + minor, the first with these numbers
    int info;
    int protocol;
};
// Rows must stay in ascending order of release, since the search stops at the first later one. The
// row for 0 fits every release.
const ReleaseColumns kColumns[] = {{0, 28, 37}, {404, 25, 34}, {406, 25, 35}};

// The last row not later than the release wins: 4.5 becomes 405, passes 404, stops at 406 and
// keeps 25 and 34.
void wsdouble_act_as_release(int major, int minor) {
    const int release = major * 100 + minor;
    state().numbersTypesBefore37 = release < 307;
    for (const auto& columns : kColumns) {
        if (release < columns.release) break;
        state().columnInfo = columns.info;
        state().columnProtocol = columns.protocol;
    }
    // 4.4 takes a bool * for a boolean preference, earlier releases a gboolean *.
    state().boolPreferenceIsBool = release >= 404;
}

void wsdouble_record(const char* line) { state().calls += std::string(line) + "\n"; }

// Only the call lines go; registrations and the chosen release stay.
void wsdouble_clear_calls(void) { state().calls.clear(); }

// Has to run before the plug-in asks for the name, as find_dissector knows only the names entered
// here.
void wsdouble_provide_dissector(const char* name) {
    state().handles.push_back({name, nullptr});
    state().named[name] = &state().handles.back();
}

int wsdouble_plugin_count(void) { return static_cast<int>(state().plugins.size()); }

// Two passes, so that every plug-in's protocols exist before the first handoff looks for
// dissectors or fills tables.
void wsdouble_register_plugins(void) {
    for (const auto& plugin : state().plugins) plugin.register_protoinfo();
    for (const auto& plugin : state().plugins) plugin.register_handoff();
}

// Returns the dissector's own result, -1 when nothing is registered for the table and value, or -2
// after a read out of bounds. The bytes are not copied, and clearing the deques ends the life of
// buffers and items from the previous dissection.
int wsdouble_dissect(const char* table, unsigned value, const unsigned char* bytes, int length,
                     int withTree) {
    State& s = state();
    const auto entry = s.tables.find({table, value});
    if (entry == s.tables.end()) return -1;
    s.tvbs.clear();
    s.nodes.clear();
    s.items.clear();
    s.tvbs.push_back({bytes, length, 0});
    // The root node, handed over only when a tree is wanted.
    s.nodes.push_back({});
    // Every pointer-sized slot holds the packet scope: wherever a release's
    // layout puts pinfo->pool (the 4.6 plug-in reads it; earlier ones call
    // wmem_packet_scope()), it finds the scope. The column calls only record,
    // never look inside cinfo.
    std::vector<void*> pinfo(2 * sizeof(packet_info) / sizeof(void*), wmem_packet_scope());
    try {
        return entry->second->dissector(&s.tvbs.back(),
                                        reinterpret_cast<packet_info*>(pinfo.data()),
                                        withTree ? &s.nodes.back() : nullptr, nullptr);
    } catch (const OutOfBounds&) {
        wsdouble_record("bounds exception");
        return -2;
    }
}

// The text lives in a static string, so the pointer holds until the next call. An unknown kind
// gives an empty text.
const char* wsdouble_report(const char* what) {
    static std::string report;
    const std::string kind = what;
    report.clear();
    if (kind == "protocols")
        report = state().protocols;
    else if (kind == "calls")
        report = state().calls;
    // The map is ordered by index and indices only grow, so rows come out in registration order.
    for (const auto& [index, field] : state().fields) {
        const std::string parent = abbrevOf(field->parent);
        if (kind == "fields")
            report += std::string("F\t") + field->name + "\t" + field->abbrev + "\t" +
                      ftypeName(field->type) + "\t" + parent + "\t" + baseName(field->display) +
                      "\t" + hex(static_cast<guint32>(field->bitmask)) + "\t" +
                      (field->blurb ? field->blurb : "") + "\n";
        // Rows end at the one with a null strptr. The cast requires that a field with strings
        // carries a value_string array. A value of 10 prints as 0xa for BASE_HEX, otherwise as 10.
        if (kind == "values" && field->strings)
            for (auto* row = static_cast<const value_string*>(field->strings); row->strptr; ++row)
                report +=
                    std::string("V\t") + field->abbrev + "\t" +
                    (field->display == BASE_HEX ? hex(row->value) : std::to_string(row->value)) +
                    "\t" + row->strptr + "\n";
    }
    return report.c_str();
}

// libwireshark: registration.

void proto_register_plugin(const proto_plugin* plugin) {
    wsdouble_record("proto_register_plugin");
    // The struct is copied, so the plug-in's own need not outlive the call; its two callbacks run
    // later, from wsdouble_register_plugins.
    state().plugins.push_back(*plugin);
}

int proto_register_protocol(const char* name, const char* short_name, const char* filter_name) {
    wsdouble_record(("proto_register_protocol " + quoted(name) + " " + quoted(short_name) + " " +
                     quoted(filter_name))
                        .c_str());
    const int index = state().nextIndex++;
    state().protocols += std::string(name) + "\t" + short_name + "\t" + filter_name + "\n";
    state().protocolAbbrevs[index] = filter_name;
    return index;
}

// The protocol has to be registered first for its name to show in the line.
void proto_register_field_array(const int parent, hf_register_info* hf, const int num_records) {
    wsdouble_record(
        ("proto_register_field_array " + abbrevOf(parent) + " " + std::to_string(num_records))
            .c_str());
    for (int i = 0; i < num_records; ++i) {
        const int index = state().nextIndex++;
        hf[i].hfinfo.id = index;
        hf[i].hfinfo.parent = parent;
        *hf[i].p_id = index;
        // Points into the plug-in's own array, which must therefore live as long as reports are
        // made.
        state().fields[index] = &hf[i].hfinfo;
    }
}

void proto_register_subtree_array(gint* const* indices, const int num_indices) {
    wsdouble_record(("proto_register_subtree_array " + std::to_string(num_indices)).c_str());
    for (int i = 0; i < num_indices; ++i) {
        *indices[i] = state().nextIndex++;
        // C++17 evaluates the right side first, so the size is taken before the new entry exists:
        // the first subtree gets place 0.
        state().subtrees[*indices[i]] = static_cast<int>(state().subtrees.size());
    }
}

// The module is only a token: a non-null address that the preference call below ignores.
module_t* prefs_register_protocol(int id, void (*)(void)) {
    wsdouble_record(("prefs_register_protocol " + abbrevOf(id)).c_str());
    static int module;
    return reinterpret_cast<module_t*>(&module);
}

// The name and the default; the texts are for people.
void prefs_register_bool_preference(module_t*, const char* name, const char*, const char*,
                                    gboolean* var) {
    // A bool is one byte and a gboolean an int; read through the wrong type, the value would take
    // in neighbouring bytes or miss some of its own.
    const bool value = state().boolPreferenceIsBool ? *reinterpret_cast<const bool*>(var) : *var;
    wsdouble_record(
        ("prefs_register_bool_preference " + quoted(name) + (value ? " TRUE" : " FALSE")).c_str());
}

// The handle takes its protocol's filter name. It is not entered in named, so find_dissector does
// not find it.
dissector_handle_t create_dissector_handle(dissector_t dissector, const int proto) {
    wsdouble_record(("create_dissector_handle " + abbrevOf(proto)).c_str());
    state().handles.push_back({abbrevOf(proto), dissector});
    return &state().handles.back();
}

// The handle must not be null, as its name goes into the line. A second registration for the same
// table and value replaces the first.
void dissector_add_uint(const char* name, const guint32 pattern, dissector_handle_t handle) {
    wsdouble_record(
        ("dissector_add_uint " + quoted(name) + " " + hex(pattern) + " " + handle->name).c_str());
    state().tables[{name, pattern}] = handle;
}

dissector_handle_t find_dissector(const char* name) {
    const auto found = state().named.find(name);
    wsdouble_record(
        ("find_dissector " + quoted(name) + (found != state().named.end() ? " found" : " none"))
            .c_str());
    return found != state().named.end() ? found->second : nullptr;
}

// libwireshark: dissection.

wmem_allocator_t* wmem_packet_scope(void) {
    // The same address at each call, and the one that wsdouble_dissect puts in every slot of
    // pinfo; nothing here looks behind it.
    static int scope;
    return reinterpret_cast<wmem_allocator_t*>(&scope);
}

// The column is compared with the chosen release's number, not the headers' constant: acting as
// 4.6, 35 is COL_PROTOCOL and 34 is recorded as "other".
void col_set_str(column_info*, const gint col, const gchar* str) {
    wsdouble_record(("col_set_str " +
                     std::string(col == state().columnProtocol ? "COL_PROTOCOL" : "other") + " " +
                     quoted(str))
                        .c_str());
}

void col_clear(column_info*, const gint col) {
    wsdouble_record(
        ("col_clear " + std::string(col == state().columnInfo ? "COL_INFO" : "other")).c_str());
}

guint8 tvb_get_guint8(tvbuff_t* tvb, const gint offset) {
    need(tvb, offset, 1);
    return tvb->data[offset];
}

// Bytes 01 02 03 give 0x030201 for ENC_LITTLE_ENDIAN and 0x010203 for any other encoding.
guint32 tvb_get_guint24(tvbuff_t* tvb, const gint offset, const guint encoding) {
    need(tvb, offset, 3);
    const guint8* p = tvb->data + offset;
    return encoding == ENC_LITTLE_ENDIAN ? p[0] | p[1] << 8 | p[2] << 16
                                         : p[0] << 16 | p[1] << 8 | p[2];
}

// 4.4's names for the two above, which the headers the double is built with
// do not know.
extern "C" {
// These declarations give the two functions C linkage, which the definitions below take over;
// without them the exported names would be mangled.
WS_DLL_PUBLIC guint8 tvb_get_uint8(tvbuff_t* tvb, const gint offset);
WS_DLL_PUBLIC guint32 tvb_get_uint24(tvbuff_t* tvb, const gint offset, const guint encoding);
}
guint8 tvb_get_uint8(tvbuff_t* tvb, const gint offset) { return tvb_get_guint8(tvb, offset); }
guint32 tvb_get_uint24(tvbuff_t* tvb, const gint offset, const guint encoding) {
    return tvb_get_guint24(tvb, offset, encoding);
}

// Goes from the last byte down, so the first ends up lowest: 01 00 00 00 02 gives 0x0200000001.
guint64 tvb_get_letoh40(tvbuff_t* tvb, const gint offset) {
    need(tvb, offset, 5);
    guint64 value = 0;
    for (int i = 4; i >= 0; --i) value = value << 8 | tvb->data[offset + i];
    return value;
}

// A negative length means up to the end. An offset behind the end then gives a negative rest,
// which need() rejects: offset 12 in 10 bytes leaves -2.
const guint8* tvb_get_ptr(tvbuff_t* tvb, const gint offset, const gint length) {
    need(tvb, offset, length < 0 ? tvb->length - offset : length);
    return tvb->data + offset;
}

// The data is not copied and must outlast its use in the dissection. Offset -1 makes tvbText show
// the bytes themselves, since they have no place in the frame.
tvbuff_t* tvb_new_child_real_data(tvbuff_t*, const guint8* data, const guint length, const gint) {
    state().tvbs.push_back({data, static_cast<gint>(length), -1});
    return &state().tvbs.back();
}

void add_new_data_source(packet_info*, tvbuff_t* tvb, const char* name) {
    wsdouble_record(("add_new_data_source " + quoted(name) + " " + tvbText(tvb)).c_str());
}

guint tvb_captured_length(const tvbuff_t* tvb) { return static_cast<guint>(tvb->length); }

// Its buffers are never cut short by a snapshot length.
guint tvb_reported_length(const tvbuff_t* tvb) { return static_cast<guint>(tvb->length); }

// An offset equal to the length is allowed and gives an empty buffer.
tvbuff_t* tvb_new_subset_remaining(tvbuff_t* backing, const gint backing_offset) {
    need(backing, backing_offset, 0);
    // Places add up, so lines refer to the frame: a subset at 4 of a buffer at 17 stands at 21.
    state().tvbs.push_back({backing->data + backing_offset, backing->length - backing_offset,
                            backing->offset + backing_offset});
    return &state().tvbs.back();
}

// The bounds check and the line come before the look at the tree, so a dissection without one
// meets the same exceptions and records its calls too. The length must be explicit, as need()
// rejects a negative one.
proto_item* proto_tree_add_item(proto_tree* tree, int hfindex, tvbuff_t* tvb, const gint start,
                                gint length, const guint encoding) {
    need(tvb, start, length);
    wsdouble_record(("proto_tree_add_item " + abbrevOf(hfindex) + " in " + itemName(tree) + " at " +
                     std::to_string(tvb->offset + start) + " length " + std::to_string(length) +
                     " encoding " + std::to_string(encoding))
                        .c_str());
    if (!tree) return nullptr;
    state().nodes.push_back({});
    // The node's address is the key by which itemName later finds the field's name.
    state().items[&state().nodes.back()] = {abbrevOf(hfindex), tree};
    return &state().nodes.back();
}

// Item and subtree are the same node, so items added below it are recorded as in that field. A
// null item gives a null tree, which lets a dissection without a tree go on.
proto_tree* proto_item_add_subtree(proto_item* pi, const gint idx) {
    const auto subtree = state().subtrees.find(idx);
    wsdouble_record(
        ("proto_item_add_subtree " + itemName(pi) + " " +
         (subtree != state().subtrees.end() ? "subtree#" + std::to_string(subtree->second)
                                            : "unregistered"))
            .c_str());
    return pi;
}

// Records the formatted text, cut to 255 characters when longer.
void proto_item_append_text(proto_item* pi, const char* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    wsdouble_record(("proto_item_append_text " + itemName(pi) + " " + quoted(text)).c_str());
}

// Records the handover without running the handle's dissector, so the callee adds no lines of its
// own, and returns 0 as the bytes consumed.
int call_dissector(dissector_handle_t handle, tvbuff_t* tvb, packet_info*, proto_tree*) {
    recordCall("call_dissector", handle, tvb, nullptr, 0);
    return 0;
}

// The record is dumped as raw memory, so a change to the layout of BleContext changes the expected
// line as well.
int call_dissector_with_data(dissector_handle_t handle, tvbuff_t* tvb, packet_info*, proto_tree*,
                             void* data) {
    // The plug-in's one record handed as data is its BleContext.
    recordCall("call_dissector_with_data", handle, tvb, data, sizeof(BleContext));
    return 0;
}

// It has no handle, so the line reads "null" where the others name a dissector.
int call_data_dissector(tvbuff_t* tvb, packet_info*, proto_tree*) {
    recordCall("call_data_dissector", nullptr, tvb, nullptr, 0);
    return 0;
}
