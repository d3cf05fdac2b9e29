/*
 * Loads and stores payloads of type T as segments in PDB archives, wrapping each loaded payload in
 * a KDB_PDB_MODEL. Reading and writing both strip the extension from the file's path to get an
 * archive name, then pass the segment extension separately. Both send KORVANE exceptions through
 * one filter that decides between a quiet failure result and a rethrow. Writing goes to a
 * temporary archive first and replaces the target by rename.
 */
#include "khd_kdb_pdb_model_sys.h"

#include "core_gen.h"
#include "khd_assert.h"

namespace {

// An archive error: invalid paths are silent, other archive errors post their message, anything
// else is not ours to handle (false: rethrow).
bool khd_absorb_archive_error(const KORVANE_EXCEPTION& exception) {
    const KORVANE_ERROR* error = exception.get_error();
    if (error == nullptr)
        KHD_INTERNAL_ERROR("m_error");
    if (!error->is<PDB_ERRC>())
        return false;
    if (!error->is<PDB_INVALID_PATH_ERRC>())
        error->msg_post(false, nullptr);
    return true;
}

}  // namespace

template <class T, int N>
KDB_PDB_MODEL_HANDLER<T, N>::KDB_PDB_MODEL_HANDLER(const std::string& handled_type)
    : m_handled_type(handled_type) {
    PDB_ARCHIVE archive(gen_generate_pdb_filename("foo", ""));
    // The extension is taken from a segment filename built for the dummy archive name "foo", so it
    // matches what the archive layer generates.
    m_type_extension =
        FIO_PATH(PDB_BASE_SEGMENT::filename(archive, "", PDB_CDB_SEG_BASE::extension())).extension();
}

template <class T, int N>
KDB_PDB_MODEL_HANDLER<T, N>::~KDB_PDB_MODEL_HANDLER() = default;

template <class T, int N>
KDB_MODEL* KDB_PDB_MODEL_HANDLER<T, N>::make_model(T* payload, const KDB_PATH& path) const {
    return new KDB_PDB_MODEL<T>(payload, m_handled_type, path);
}

template <class T, int N>
KDB_MODEL* KDB_PDB_MODEL_HANDLER<T, N>::create_new_model(const KDB_PATH& path) const {
    return make_model(nullptr, path);
}

template <class T, int N>
KDB_MODEL* KDB_PDB_MODEL_HANDLER<T, N>::read_model_from_file(const KDB_PATH& path,
                                                             const KDB_FILE& file) const {
    if (!file.exists())
        return nullptr;
    const std::string archive_name = file.get_fio_path().no_extension();
    msg_local_vdebug("KHD", 2, "KDB_PDB_MODEL_HANDLER: reading from %s", archive_name.c_str());
    T* payload = nullptr;
    try {
        PDB_ARCHIVE archive(archive_name);
        pdb_read_ptr<T>(archive, "", PDB_CDB_SEG_BASE::extension(), pdb_ptr_reader<T>, payload);
        archive.close();
    } catch (const KORVANE_EXCEPTION& exception) {
        if (!khd_absorb_archive_error(exception)) {
            delete payload;
            throw;
        }
    }
    // Absorbed errors also arrive here, so a null payload covers both a failed read and one that
    // delivered nothing.
    return payload != nullptr ? make_model(payload, path) : nullptr;
}

// The archive is written under a temporary name and renamed over the file only after it was
// closed without error, so a failed write never leaves a partial file under the file's name.
template <class T, int N>
bool KDB_PDB_MODEL_HANDLER<T, N>::write_model_to_file(KDB_MODEL* model, const KDB_FILE& file, bool) const {
    auto* pdb_model = dynamic_cast<KDB_PDB_MODEL<T>*>(model);
    if (pdb_model == nullptr || pdb_model->get_payload() == nullptr)
        return false;
    const FIO_PATH& target = file.get_fio_path();
    // Must be sampled before touch, which creates a missing file; discard uses it to delete the
    // target only if this call created it.
    const bool existed = FIO_FILE_SYSTEM::exists(target);
    FIO_FILE_SYSTEM::touch(target);
    const std::string archive_name = target.no_extension();
    msg_local_vdebug("KHD", 3, "KDB_PDB_MODEL_HANDLER: writing to %s", archive_name.c_str());

    const std::string temporary_name = archive_name + ".khd_tmp";
    // Stays empty until the archive has opened, so discard skips the temporary file if the
    // constructor throws.
    std::string temporary_file;
    auto discard = [&] {
        if (!temporary_file.empty())
            FIO_FILE_SYSTEM::remove_if_exists(temporary_file);
        if (!existed)
            FIO_FILE_SYSTEM::remove_if_exists(target);
    };
    bool written = false;
    try {
        PDB_ARCHIVE archive(temporary_name);
        temporary_file = PDB_BASE_SEGMENT::filename(archive, "", PDB_CDB_SEG_BASE::extension());
        pdb_write_ptr<T>(archive, "", PDB_CDB_SEG_BASE::extension(), pdb_ptr_writer<T>,
                         pdb_model->get_payload(), 0, -1, 0);
        // Set before close, so an error raised by close still returns false but skips the debug
        // message below.
        written = true;
        archive.close();
    } catch (const KORVANE_EXCEPTION& exception) {
        // Cleanup comes first because the filter may lead to a rethrow.
        discard();
        if (!khd_absorb_archive_error(exception))
            throw;
        if (!written)
            msg_local_vdebug("KHD", 2, "An error occurred while writing the database.");
        return false;
    } catch (...) {
        discard();
        throw;
    }
    if (!FIO_FILE_SYSTEM::rename(temporary_file, target)) {
        msg_local_vdebug("KHD", 2, "An error occurred while writing the database.");
        discard();
        return false;
    }
    return true;
}

// The member templates are defined in this source file, so another payload type needs its own
// instantiations here to link.
template class KDB_PDB_MODEL<CDB_CONSTRAINTS_DB>;
template class KDB_PDB_MODEL_HANDLER<CDB_CONSTRAINTS_DB, 0>;
