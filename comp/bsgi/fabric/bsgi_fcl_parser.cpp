// The FCL file reader.
#include "fabric/bsgi_fcl_parser.h"

#include <istream>

#include "netlist/bsgi_port_text.h"

BSGI_FCL_TOKENIZER::BSGI_FCL_TOKENIZER(const char* delimiters) {
    for (const char* c = delimiters; *c != '\0'; ++c)
        if (static_cast<unsigned char>(*c) < 128)
            m_delimiters[static_cast<unsigned char>(*c)] = true;
    m_delimiters[0] = true;
}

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

std::string BSGI_FCL_NODE::get_port_key() const {
    return m_port_name + std::to_string(first_bus_index());
}

bool BSGI_FCL_NODE::operator==(const BSGI_FCL_NODE& other) const {
    return m_block_name == other.m_block_name && m_port_name == other.m_port_name &&
           m_bus_indices == other.m_bus_indices && m_is_inout == other.m_is_inout &&
           m_tie_off == other.m_tie_off && m_port_type == other.m_port_type;
}

int32_t BSGI_FCL_NODE::port_type_of(const std::string& text) {
    if (text == "PIN")
        return PIN;
    if (text == "tieoff")
        return TIEOFF;
    return NORMAL;
}

BSGI_FCL_PARSER::BSGI_FCL_PARSER(std::istream& stream)
    : m_stream(stream),
      m_whitespace_tokenizer(" \t\n"),
      m_colon_tokenizer(":"),
      m_dash_tokenizer("-"),
      m_left_brace_tokenizer("{"),
      m_right_brace_tokenizer("}"),
      m_equal_tokenizer("="),
      m_open_bracket_tokenizer("["),
      m_close_bracket_tokenizer("]"),
      m_underscore_tokenizer("_") {}

namespace {

// The end point as a refusal quotes it: at most 80 bytes.
std::string quoted(const std::string& end_point) {
    constexpr size_t k_shown = 80;
    return "\"" + (end_point.size() > k_shown ? end_point.substr(0, k_shown) + "..." : end_point) + "\"";
}

[[noreturn]] void refuse_end_point(uint32_t line_number, const std::string& end_point, const char* what) {
    throw BSGI_FCL_REFUSAL(line_number, "end point " + quoted(end_point) + " " + what);
}

}  // namespace

void BSGI_FCL_PARSER::parse(BSGI_FCL_CONNECTION_LIST& connections) {
    std::string line;
    uint32_t line_number = 0;
    while (m_stream.peek() != std::char_traits<char>::eof()) {
        std::getline(m_stream, line);
        ++line_number;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        BSGI_FCL_CONNECTION nodes;
        parse_line(line, nodes, line_number);
        if (!nodes.empty())
            connections.push_back(std::move(nodes));
    }
}

void BSGI_FCL_PARSER::parse_line(const std::string& line, BSGI_FCL_CONNECTION& nodes, uint32_t line_number) {
    nodes.clear();
    BSGI_FCL_TOKENIZER_STATE source_state(line, true);
    std::string token1;
    if (!m_whitespace_tokenizer.get_token(source_state, token1))
        return;
    if (token1[0] == '#')
        return;
    int32_t tie_off = -1;
    bool tie_off_source = false;
    std::string token2;
    if (token1 == "route" && !m_whitespace_tokenizer.get_token(source_state, token2))
        throw BSGI_FCL_REFUSAL(line_number, "\"route\" without its name");
    if (token1 == "tieoff") {
        if (!m_whitespace_tokenizer.get_token(source_state, token2))
            throw BSGI_FCL_REFUSAL(line_number, "\"tieoff\" without its value");
        tie_off = bsgi_read_int(token2.c_str());
        tie_off_source = true;
    }

    std::string end_point, block_name, port_name_str, port_name_with_bus, attributes, port_name, bus_text,
        bus_index_str, is_src_complete_str;
    while (m_whitespace_tokenizer.get_token(source_state, end_point)) {
        BSGI_FCL_TOKENIZER_STATE block_state(end_point, true);
        if (!m_colon_tokenizer.get_token(block_state, block_name))
            refuse_end_point(line_number, end_point, "has no block name");
        if (!m_colon_tokenizer.get_token(block_state, port_name_str))
            refuse_end_point(line_number, end_point, "has no port");

        BSGI_FCL_TOKENIZER_STATE port_state(port_name_str, true);
        if (!m_left_brace_tokenizer.get_token(port_state, port_name_with_bus))
            refuse_end_point(line_number, end_point, "has no port name");
        const bool has_attributes = m_left_brace_tokenizer.get_token(port_state, attributes);

        BSGI_FCL_TOKENIZER_STATE port_name_state(port_name_with_bus, true);
        if (!m_open_bracket_tokenizer.get_token(port_name_state, port_name))
            refuse_end_point(line_number, end_point, "has no port name");
        const bool has_bus = m_open_bracket_tokenizer.get_token(port_name_state, bus_text);
        int32_t bus_index = 0;
        if (has_bus) {
            BSGI_FCL_TOKENIZER_STATE bus_state(bus_text, true);
            if (!m_close_bracket_tokenizer.get_token(bus_state, bus_index_str))
                refuse_end_point(line_number, end_point, "has an empty bus index");
            bus_index = bsgi_read_int(bus_index_str.c_str());
        }
        bool is_inout = false;
        if (has_attributes) {
            BSGI_FCL_TOKENIZER_STATE is_src_state(attributes, true);
            if (!m_right_brace_tokenizer.get_token(is_src_state, is_src_complete_str))
                refuse_end_point(line_number, end_point, "has empty attributes");
            is_inout = is_src_complete_str.find("dir=bi") != std::string::npos;
        }
        const int32_t port_type = tie_off_source ? TIEOFF : BSGI_FCL_NODE::port_type_of(block_name);
        nodes.push_back(std::make_unique<BSGI_FCL_NODE>(block_name, port_name,
                                                        std::vector<int32_t>{bus_index}, tie_off, port_type,
                                                        is_inout, has_bus, line_number));
        tie_off = -1;
        tie_off_source = false;
    }
}
