// The panels the report shows as objects of other producers: a stage's messages (an embedded object
// pointing at the stage's message files) and the DSP block tables of the report utility.
#include <cctype>

#include "core/rpt_collector.h"
#include "core_fio.h"
#include "core_fstr.h"

namespace {

constexpr const char* k_stage_suffix = " Stage";
constexpr int k_messages_embedded_type = 5;

// The folder's name without its last " Stage" and what follows; "" without a folder.
std::string stage_name_of(const RDB_FOLDER_OBJECT* folder) {
    if (folder == nullptr)
        return "";
    std::string name = folder->get_name();
    const size_t suffix = std::char_traits<char>::length(k_stage_suffix);
    if (name.size() >= suffix) {
        const size_t at = name.rfind(k_stage_suffix);
        if (at != std::string::npos)
            name.erase(at);
    }
    return name;
}

// First letters of words lower-cased, blanks to "_".
std::string stage_word_of(const std::string& stage_name) {
    std::string word = stage_name;
    for (size_t i = 0; i < word.size(); ++i) {
        if (i == 0 || word[i - 1] == ' ')
            word[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(word[i])));
    }
    for (char& c : word)
        if (c == ' ')
            c = '_';
    return word;
}

}  // namespace

RDB_EMBEDDED_OBJECT* RPT_COLLECTOR::collect_messages(RDB_FOLDER_OBJECT* folder) {
    const std::string stage_name = stage_name_of(folder);
    const std::string title = folder != nullptr ? stage_name + " " + RDB_MESSAGES_STR : RDB_MESSAGES_STR;
    auto* object = new RDB_EMBEDDED_OBJECT(title, k_messages_embedded_type);
    const std::string stage_word = stage_word_of(stage_name);
    const std::string messages_extension =
        FIO_EXTENSION_TYPE_INFO::get_extension_string(FIO_EXTENSION_TYPE_REPORT_JSON);
    FIO_PATH path;
    path.base(m_facade->get_revision_name() + "." + fstr_get_short_app_name(FSTR_EXECUTABLE_FIT));
    path.extension(stage_word, "header");
    path.extension(path.extension(), messages_extension);
    object->set_info_str(path.fullpath());
    path.remove_extension();
    path.extension(stage_word, messages_extension);
    object->add_message_file(path.fullpath());
    return object;
}

RDB_OBJECT* RPT_COLLECTOR::collect_dsp_block_summary() {
    CUT_RPT_UTILITY utility(m_facade);
    return utility.collect_dsp_block_summary(std::string(RDB_FITTER), false);
}

RDB_OBJECT* RPT_COLLECTOR::collect_dsp_block_detail() {
    CUT_RPT_UTILITY utility(m_facade);
    return utility.collect_dsp_block_detail();
}

RDB_OBJECT* RPT_COLLECTOR::collect_fp_dsp_block_detail() {
    CUT_RPT_UTILITY utility(m_facade);
    return utility.collect_fp_dsp_block_detail();
}
