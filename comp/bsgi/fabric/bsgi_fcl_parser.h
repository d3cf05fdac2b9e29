// FCL connectivity files: one fixed connection of device block ports per line, source first. The reader
// splits each line with byte-flag tokenizers and makes one end point per port text.
//
//   # comment                        a first token beginning with "#"
//   <label> src dst...               any other first token is skipped
//   route <name> src dst...          the name is skipped
//   tieoff <value> src dst...        src is the tie-off source with the value (read like atoi)
//
// An end point is block ":" port ["[" index "]"] ["{" attributes "}"]; "dir=bi" among the attributes makes
// it bidirectional. A line ends at a line feed, a byte 13 before it dropped; a blank line is skipped. A
// line the reader cannot split is refused with its number.
#pragma once

#include <array>
#include <cstdint>
#include <iosfwd>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

// An FCL file the checks cannot read or follow: the line (0 for the file as a whole) and the reason. The
// reader and the checks raise it, the exports turn it into their refusal naming the file.
class BSGI_FCL_REFUSAL : public std::runtime_error {
  public:
    BSGI_FCL_REFUSAL(uint32_t line, const std::string& reason) : std::runtime_error(reason), m_line(line) {}
    uint32_t line() const { return m_line; }

  private:
    uint32_t m_line;
};

class BSGI_FCL_TOKENIZER_STATE {
  public:
    // The text must outlive the state.
    BSGI_FCL_TOKENIZER_STATE(const std::string& text, bool skip_delimiters)
        : m_text(text), m_position(0), m_skip_delimiters(skip_delimiters) {}

    const std::string& m_text;
    size_t m_position;
    bool m_skip_delimiters;
};

class BSGI_FCL_TOKENIZER {
  public:
    // The delimiters are the given bytes below 128 and byte 0.
    explicit BSGI_FCL_TOKENIZER(const char* delimiters);

    bool is_delimiter(unsigned char byte) const { return m_delimiters[byte]; }
    // The next token (never empty when delimiters are skipped) and the state past it and exactly one
    // delimiter; false, the token unchanged, when none is left.
    bool get_token(BSGI_FCL_TOKENIZER_STATE& state, std::string& token) const;
    // The same over a view, delimiters skipped: the token views the text.
    bool get_token(std::string_view text, size_t& position, std::string_view& token) const {
        const size_t length = text.size();
        while (position < length && is_delimiter(static_cast<unsigned char>(text[position])))
            ++position;
        if (position >= length)
            return false;
        size_t end = position;
        while (end < length && !is_delimiter(static_cast<unsigned char>(text[end])))
            ++end;
        token = text.substr(position, end - position);
        position = end < length ? end + 1 : length;
        return true;
    }

  private:
    std::array<bool, 256> m_delimiters{};
};

enum BSGI_FCL_PORT_TYPE : int32_t {
    NORMAL = 1,
    PIN = 2,
    TIEOFF = 3,
};

// "NORMAL", "PIN", "TIEOFF"; "" for another value.
const char* bsgi_fcl_port_type_name(int32_t port_type);

// One end point of an FCL line.
class BSGI_FCL_NODE {
  public:
    BSGI_FCL_NODE(std::string block_name, std::string port_name, std::vector<int32_t> bus_indices,
                  int32_t tie_off, int32_t port_type, bool is_inout, bool has_bus, uint32_t line = 0)
        : m_block_name(std::move(block_name)),
          m_port_name(std::move(port_name)),
          m_bus_indices(std::move(bus_indices)),
          m_tie_off(tie_off),
          m_port_type(port_type),
          m_line(line),
          m_is_inout(is_inout),
          m_has_bus(has_bus) {}
    virtual ~BSGI_FCL_NODE() = default;
    BSGI_FCL_NODE(const BSGI_FCL_NODE&) = default;
    BSGI_FCL_NODE& operator=(const BSGI_FCL_NODE&) = default;
    BSGI_FCL_NODE(BSGI_FCL_NODE&&) = default;
    BSGI_FCL_NODE& operator=(BSGI_FCL_NODE&&) = default;

    const std::string& get_block_name() const { return m_block_name; }
    const std::string& get_port_name() const { return m_port_name; }
    const std::vector<int32_t>& get_bus_indices() const { return m_bus_indices; }
    int32_t get_tie_off() const { return m_tie_off; }
    int32_t get_port_type() const { return m_port_type; }
    bool is_inout() const { return m_is_inout; }
    bool has_bus() const { return m_has_bus; }
    // The file line the end point was read from; 0 for one made otherwise.
    uint32_t line() const { return m_line; }
    // The first bus index; 0 for a node without any.
    int32_t first_bus_index() const { return m_bus_indices.empty() ? 0 : m_bus_indices[0]; }
    // "<port>[i]", "[j]" added for a second index.
    std::string get_indexed_name() const;
    // "<block>:<port>[i]".
    std::string to_string() const;
    // "<block>:<port>[i]" when the file gave the index, else "<block>:<port>".
    std::string to_display_string() const;
    // The port name followed by the first bus index in decimal ("data3"): the key of the port in its block.
    std::string get_port_key() const;
    // Everything but the has-bus flag and the line.
    bool operator==(const BSGI_FCL_NODE& other) const;
    // PIN for "PIN", TIEOFF for "tieoff", NORMAL otherwise.
    static int32_t port_type_of(std::string_view text);

  private:
    std::string m_block_name;
    std::string m_port_name;
    std::vector<int32_t> m_bus_indices;
    int32_t m_tie_off;
    int32_t m_port_type;
    uint32_t m_line;
    bool m_is_inout;
    bool m_has_bus;
};

// One end point of a line as the splitter gives it: the names view the line.
struct BSGI_FCL_END_POINT_TEXT {
    std::string_view block_name;
    std::string_view port_name;
    int32_t bus_index;
    int32_t tie_off;
    int32_t port_type;
    bool is_inout;
    bool has_bus;
};

// Splits lines into their end points. The reader and the model's loading share it; its buffers are
// reused from line to line.
class BSGI_FCL_LINE_SPLITTER {
  public:
    BSGI_FCL_LINE_SPLITTER();
    // The line's end points in line order (none for a blank or comment line), valid until the next call
    // and while the line lives; BSGI_FCL_REFUSAL with the line number for a line it cannot split.
    const std::vector<BSGI_FCL_END_POINT_TEXT>& split(std::string_view line, uint32_t line_number);

  private:
    int32_t read_int(std::string_view text);

    BSGI_FCL_TOKENIZER m_whitespace_tokenizer;
    BSGI_FCL_TOKENIZER m_colon_tokenizer;
    BSGI_FCL_TOKENIZER m_left_brace_tokenizer;
    BSGI_FCL_TOKENIZER m_right_brace_tokenizer;
    BSGI_FCL_TOKENIZER m_open_bracket_tokenizer;
    BSGI_FCL_TOKENIZER m_close_bracket_tokenizer;
    std::vector<BSGI_FCL_END_POINT_TEXT> m_end_points;
    std::string m_number;
};

// Reads a stream in large blocks into one reused buffer and hands out its lines, a byte 13 before the line
// feed dropped.
class BSGI_FCL_LINE_READER {
  public:
    // The stream is not owned.
    explicit BSGI_FCL_LINE_READER(std::istream& stream) : m_stream(stream) {}
    // The next line, false when the stream has ended or failed.
    bool next();
    // Valid until the next call.
    std::string_view line() const { return m_line; }
    uint32_t line_number() const { return m_line_number; }

  private:
    // Moves the unread bytes to the front and reads more after them; false when nothing more came.
    bool fill();

    std::istream& m_stream;
    std::vector<char> m_buffer;
    size_t m_begin = 0;  // the unread bytes: [m_begin, m_end)
    size_t m_end = 0;
    bool m_ended = false;
    std::string_view m_line;
    uint32_t m_line_number = 0;
};

// The end points of one line in line order: the source first, then the destinations. The list owns them.
using BSGI_FCL_CONNECTION = std::vector<std::unique_ptr<BSGI_FCL_NODE>>;
using BSGI_FCL_CONNECTION_LIST = std::vector<BSGI_FCL_CONNECTION>;

class BSGI_FCL_PARSER {
  public:
    // The stream is not owned.
    explicit BSGI_FCL_PARSER(std::istream& stream);
    virtual ~BSGI_FCL_PARSER() = default;
    BSGI_FCL_PARSER(const BSGI_FCL_PARSER&) = delete;
    BSGI_FCL_PARSER& operator=(const BSGI_FCL_PARSER&) = delete;

    // Appends one connection per line with end points, in file order, until the stream ends or fails;
    // BSGI_FCL_REFUSAL for a line it cannot split.
    void parse(BSGI_FCL_CONNECTION_LIST& connections);
    // The node list is cleared, then given the line's end points, each marked with the line number.
    void parse_line(std::string_view line, BSGI_FCL_CONNECTION& nodes, uint32_t line_number = 0);

  private:
    std::istream& m_stream;
    BSGI_FCL_LINE_SPLITTER m_splitter;
};
