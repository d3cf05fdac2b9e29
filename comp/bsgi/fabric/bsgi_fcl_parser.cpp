// The FCL file reader.
#include "fabric/bsgi_fcl_parser.h"

#include <algorithm>
#include <cstring>
#include <istream>

#include "netlist/bsgi_port_text.h"

// Turns FCL text into connections: the line reader cuts a stream into lines, the splitter breaks
// each line into end-point views, and the parser copies those views into owned nodes. The splitter
// tries a one-pass scan for plain end points first and hands every other form to a chain of
// single-delimiter tokenizers, so both paths must agree on what they accept. Lines and end points
// are views into reused buffers, so they have to be consumed before the next line is read or
// split. A line that cannot be split raises a refusal that carries its line number.
BSGI_FCL_TOKENIZER::BSGI_FCL_TOKENIZER(const char* delimiters) {
    for (const char* c = delimiters; *c != '\0'; ++c)
        if (static_cast<unsigned char>(*c) < 128)
            m_delimiters[static_cast<unsigned char>(*c)] = true;
    m_delimiters[0] = true;
}

// Without skipping, neighbouring delimiters give empty tokens: with ":" as delimiter, "a::b"
// yields "a", "" and "b". A delimiter at the very end yields no further empty token, because the
// position then equals the length.
bool BSGI_FCL_TOKENIZER::get_token(BSGI_FCL_TOKENIZER_STATE& state, std::string& token) const {
    const std::string& text = state.m_text;
    const size_t length = text.size();
    size_t position = state.m_position;
    if (state.m_skip_delimiters)
        while (position < length && is_delimiter(static_cast<unsigned char>(text[position])))
            ++position;
    if (position >= length) {
        state.m_position = position;
        return false;
    }
    size_t end = position;
    while (end < length && !is_delimiter(static_cast<unsigned char>(text[end])))
        ++end;
    token.assign(text, position, end - position);
    state.m_position = end < length ? end + 1 : length;
    return true;
}

const char* bsgi_fcl_port_type_name(int32_t port_type) {
    switch (port_type) {
        case NORMAL:
            return "NORMAL";
        case PIN:
            return "PIN";
        case TIEOFF:
            return "TIEOFF";
        default:
            return "";
    }
}

// A node without indices is written with "[0]", and indices after the second are left out.
std::string BSGI_FCL_NODE::get_indexed_name() const {
    std::string name = m_port_name;
    name += '[';
    name += std::to_string(first_bus_index());
    name += ']';
    if (m_bus_indices.size() > 1) {
        name += '[';
        name += std::to_string(m_bus_indices[1]);
        name += ']';
    }
    return name;
}

std::string BSGI_FCL_NODE::to_string() const {
    return m_block_name + ":" + get_indexed_name();
}

std::string BSGI_FCL_NODE::to_display_string() const {
    return m_block_name + ":" + (m_has_bus ? get_indexed_name() : m_port_name);
}

// A port written without an index and the same port with index 0 share one key: "data" and
// "data[0]" both give "data0".
std::string BSGI_FCL_NODE::get_port_key() const {
    return m_port_name + std::to_string(first_bus_index());
}

// As the has-bus flag is left out, "a:b" and "a:b[0]" compare equal when the rest matches.
bool BSGI_FCL_NODE::operator==(const BSGI_FCL_NODE& other) const {
    return m_block_name == other.m_block_name && m_port_name == other.m_port_name &&
           m_bus_indices == other.m_bus_indices && m_is_inout == other.m_is_inout &&
           m_tie_off == other.m_tie_off && m_port_type == other.m_port_type;
}

// The match is exact and case-sensitive, so "pin" is NORMAL. The splitter passes the block name
// here, not the port name.
int32_t BSGI_FCL_NODE::port_type_of(std::string_view text) {
    if (text == "PIN")
        return PIN;
    if (text == "tieoff")
        return TIEOFF;
    return NORMAL;
}

BSGI_FCL_LINE_SPLITTER::BSGI_FCL_LINE_SPLITTER()
    : m_whitespace_tokenizer(" \t\n"),
      m_colon_tokenizer(":"),
      m_left_brace_tokenizer("{"),
      m_right_brace_tokenizer("}"),
      m_open_bracket_tokenizer("["),
      m_close_bracket_tokenizer("]") {}

namespace {

// The end point as a refusal quotes it: at most 80 bytes.
std::string quoted(std::string_view end_point) {
    constexpr size_t k_shown = 80;
    return "\"" + std::string(end_point.substr(0, k_shown)) + (end_point.size() > k_shown ? "..." : "") +
           "\"";
}

[[noreturn]] void refuse_end_point(uint32_t line_number, std::string_view end_point, const char* what) {
    throw BSGI_FCL_REFUSAL(line_number, "end point " + quoted(end_point) + " " + what);
}

// Byte classes of a line: the whitespace tokenizer's delimiters, ":", the brackets and braces, the rest.
enum BYTE_CLASS : uint8_t { ORDINARY, BRACKET, COLON, SPACE };

// Bytes not listed, those from 128 up included, keep the zero value, which is ORDINARY.
constexpr std::array<uint8_t, 256> byte_classes() {
    std::array<uint8_t, 256> classes{};
    for (const char c : {' ', '\t', '\n', '\0'})
        classes[static_cast<unsigned char>(c)] = SPACE;
    for (const char c : {'{', '}', '[', ']'})
        classes[static_cast<unsigned char>(c)] = BRACKET;
    classes[':'] = COLON;
    return classes;
}
constexpr std::array<uint8_t, 256> k_classes = byte_classes();

// The cast keeps bytes from 128 up from becoming negative indices where char is signed.
uint8_t class_of(char c) {
    return k_classes[static_cast<unsigned char>(c)];
}

// The common end point "<block>:<port>" or "<block>:<port>[<up to nine digits>]" that starts the line at the
// position, in one scan, as the tokenizers split it: the position is then past it. False for any other text,
// which they take, the position unchanged.
bool split_plain(std::string_view line, size_t& position, std::string_view& block_name,
                 std::string_view& port_name, int32_t& bus_index, bool& has_bus) {
    const char* const begin = line.data() + position;
    const char* const end = line.data() + line.size();
    const char* p = begin;
    // Relies on the enum order: ORDINARY and BRACKET both sort below COLON. Brackets may stand in
    // a block name because the tokenizers, too, end it only at a colon.
    while (p < end && class_of(*p) <= BRACKET)
        ++p;
    if (p == begin || p == end || class_of(*p) != COLON)
        return false;
    const char* const colon = p;
    for (++p; p < end && class_of(*p) == ORDINARY;)
        ++p;
    // An empty port, as in "a::b", goes to the tokenizers, which skip the second colon and read
    // port "b".
    if (p == colon + 1)
        return false;
    const char* const port_end = p;
    int32_t value = 0;
    bool bus = false;
    if (p < end && *p == '[') {
        const char* const digits = ++p;
        for (; p < end && *p >= '0' && *p <= '9'; ++p) {
            // A tenth digit leaves the number to read_int; nine digits reach at most 999999999,
            // which fits int32_t.
            if (p - digits == 9)
                return false;
            value = value * 10 + (*p - '0');
        }
        // An empty, unclosed or non-numeric index is left to the tokenizers, which refuse "a:b[]"
        // but read "a:b[3" as index 3.
        if (p == digits || p == end || *p != ']')
            return false;
        ++p;
        bus = true;
    }
    // Anything glued to the port or index, such as "{dir=bi}", a second index or another colon,
    // needs the tokenizers. The outputs are written only after this last test, so a false return
    // leaves the caller's values alone.
    if (p < end && class_of(*p) != SPACE)
        return false;
    block_name = std::string_view(begin, static_cast<size_t>(colon - begin));
    port_name = std::string_view(colon + 1, static_cast<size_t>(port_end - colon - 1));
    bus_index = value;
    has_bus = bus;
    position = static_cast<size_t>(p - line.data());
    return true;
}

}  // namespace

int32_t BSGI_FCL_LINE_SPLITTER::read_int(std::string_view text) {
    // Up to nine digits need neither a sign nor saturation.
    if (!text.empty() && text.size() <= 9 &&
        std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        int32_t value = 0;
        for (const char c : text)
            value = value * 10 + (c - '0');
        return value;
    }
    // The view has no terminating zero, so the text is copied into the reused string before the
    // C-string read.
    m_number.assign(text);
    return bsgi_read_int(m_number.c_str());
}

const std::vector<BSGI_FCL_END_POINT_TEXT>& BSGI_FCL_LINE_SPLITTER::split(std::string_view line,
                                                                          uint32_t line_number) {
    m_end_points.clear();
    size_t position = 0;
    std::string_view token1;
    // token1[0] is valid because a token found with delimiters skipped is never empty.
    if (!m_whitespace_tokenizer.get_token(line, position, token1) || token1[0] == '#')
        return m_end_points;
    // The tie-off value and flag apply to the first end point only and are reset after it. "tieoff
    // 1 a:b c:d" gives a:b the value 1 and type TIEOFF, while c:d gets -1 and NORMAL.
    int32_t tie_off = -1;
    bool tie_off_source = false;
    std::string_view token2;
    // The call in the condition also consumes the route name, so the loop below starts at the
    // source.
    if (token1 == "route" && !m_whitespace_tokenizer.get_token(line, position, token2))
        throw BSGI_FCL_REFUSAL(line_number, "\"route\" without its name");
    if (token1 == "tieoff") {
        if (!m_whitespace_tokenizer.get_token(line, position, token2))
            throw BSGI_FCL_REFUSAL(line_number, "\"tieoff\" without its value");
        tie_off = read_int(token2);
        tie_off_source = true;
    }

    std::string_view end_point, block_name, port_name_str, port_name_with_bus, attributes, port_name,
        bus_text, bus_index_str, is_src_complete_str;
    for (;;) {
        // Trailing blanks are skipped before the end test, so both the scan and the tokenizer
        // start on a byte of an end point.
        while (position < line.size() && class_of(line[position]) == SPACE)
            ++position;
        if (position == line.size())
            break;
        int32_t bus_index = 0;
        bool has_bus = false;
        bool is_inout = false;
        if (!split_plain(line, position, block_name, port_name, bus_index, has_bus)) {
            // Takes the whole word, then peels it from the outside in. "a:b[3]{dir=bi}" becomes
            // "a" and "b[3]{dir=bi}", then "b[3]" and "dir=bi}", then "b" and "3]", and the
            // closing delimiters fall away last.
            m_whitespace_tokenizer.get_token(line, position, end_point);
            size_t block_position = 0;
            if (!m_colon_tokenizer.get_token(end_point, block_position, block_name))
                refuse_end_point(line_number, end_point, "has no block name");
            if (!m_colon_tokenizer.get_token(end_point, block_position, port_name_str))
                refuse_end_point(line_number, end_point, "has no port");

            size_t port_position = 0;
            if (!m_left_brace_tokenizer.get_token(port_name_str, port_position, port_name_with_bus))
                refuse_end_point(line_number, end_point, "has no port name");
            const bool has_attributes =
                m_left_brace_tokenizer.get_token(port_name_str, port_position, attributes);

            size_t name_position = 0;
            if (!m_open_bracket_tokenizer.get_token(port_name_with_bus, name_position, port_name))
                refuse_end_point(line_number, end_point, "has no port name");
            // Only the first bracketed index is read: "b[1][2]" gives 1.
            has_bus = m_open_bracket_tokenizer.get_token(port_name_with_bus, name_position, bus_text);
            if (has_bus) {
                size_t bus_position = 0;
                if (!m_close_bracket_tokenizer.get_token(bus_text, bus_position, bus_index_str))
                    refuse_end_point(line_number, end_point, "has an empty bus index");
                bus_index = read_int(bus_index_str);
            }
            if (has_attributes) {
                size_t attribute_position = 0;
                if (!m_right_brace_tokenizer.get_token(attributes, attribute_position, is_src_complete_str))
                    refuse_end_point(line_number, end_point, "has empty attributes");
                // A substring search, so other attributes may stand before or after it.
                is_inout = is_src_complete_str.find("dir=bi") != std::string_view::npos;
            }
        }
        const int32_t port_type = tie_off_source ? TIEOFF : BSGI_FCL_NODE::port_type_of(block_name);
        m_end_points.push_back({block_name, port_name, bus_index, tie_off, port_type, is_inout, has_bus});
        tie_off = -1;
        tie_off_source = false;
    }
    return m_end_points;
}

bool BSGI_FCL_LINE_READER::fill() {
    if (m_ended)
        return false;
    // 256 KiB, the least free space offered to each read.
    constexpr size_t k_block = size_t{1} << 18;
    const size_t kept = m_end - m_begin;
    // The unread bytes move to the front, which overwrites the text that earlier line views point
    // to; memmove is needed because the ranges can overlap.
    if (m_begin > 0 && kept > 0)
        std::memmove(m_buffer.data(), m_buffer.data() + m_begin, kept);
    m_begin = 0;
    m_end = kept;
    // A line longer than the buffer doubles it.
    if (m_buffer.size() < kept + k_block)
        m_buffer.resize(std::max(kept + k_block, 2 * m_buffer.size()));
    m_stream.read(m_buffer.data() + m_end, static_cast<std::streamsize>(m_buffer.size() - m_end));
    const size_t count = static_cast<size_t>(m_stream.gcount());
    m_end += count;
    // A short read sets the stream's end and fail bits but still delivers its bytes. They are
    // counted above, and only the next call returns false.
    if (!m_stream.good())
        m_ended = true;
    return count > 0;
}

bool BSGI_FCL_LINE_READER::next() {
    for (;;) {
        // Taken afresh on each pass, since fill() moves the unread bytes and may reallocate the
        // buffer.
        const char* begin = m_buffer.data() + m_begin;
        const size_t available = m_end - m_begin;
        if (const void* feed = available > 0 ? std::memchr(begin, '\n', available) : nullptr) {
            const size_t length = static_cast<size_t>(static_cast<const char*>(feed) - begin);
            m_line = std::string_view(begin, length);
            m_begin += length + 1;
            break;
        }
        if (!fill()) {
            // The last line has no line feed.
            if (m_begin == m_end)
                return false;
            m_line = std::string_view(m_buffer.data() + m_begin, m_end - m_begin);
            m_begin = m_end;
            break;
        }
    }
    // Blank and comment lines count too, so the numbers match the file, starting at 1.
    ++m_line_number;
    if (!m_line.empty() && m_line.back() == '\r')
        m_line.remove_suffix(1);
    return true;
}

BSGI_FCL_PARSER::BSGI_FCL_PARSER(std::istream& stream) : m_stream(stream) {}

// If a line is refused, the connections of the lines before it stay in the list.
void BSGI_FCL_PARSER::parse(BSGI_FCL_CONNECTION_LIST& connections) {
    BSGI_FCL_LINE_READER reader(m_stream);
    while (reader.next()) {
        BSGI_FCL_CONNECTION nodes;
        parse_line(reader.line(), nodes, reader.line_number());
        if (!nodes.empty())
            connections.push_back(std::move(nodes));
    }
}

// The names are copied because the views die with the line. Each node gets exactly one index, 0
// when the text gave none; the has-bus flag keeps the two cases apart. The list is left empty when
// the split throws.
void BSGI_FCL_PARSER::parse_line(std::string_view line, BSGI_FCL_CONNECTION& nodes, uint32_t line_number) {
    nodes.clear();
    for (const BSGI_FCL_END_POINT_TEXT& e : m_splitter.split(line, line_number))
        nodes.push_back(std::make_unique<BSGI_FCL_NODE>(std::string(e.block_name), std::string(e.port_name),
                                                        std::vector<int32_t>{e.bus_index}, e.tie_off,
                                                        e.port_type, e.is_inout, e.has_bus, line_number));
}
