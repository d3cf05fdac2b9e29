// A small model kind for the design-database tests: a number and a text, archived through the
// archive layer the way designhub's archive-backed handlers do it.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "core_fio.h"
#include "core_gen.h"
#include "store_kdb.h"

struct TEST_PAYLOAD {
    int value = 0;
    std::string text;
};

// The two functions must name the fields in the same order and with the same types, because the
// stream is read back purely by position: the number as int32_t first, then the text. A new
// payload field needs a line in both.
template <>
struct PDB_SERIALIZER<TEST_PAYLOAD> {
    static void write(PDB_SEGMENT& s, const TEST_PAYLOAD& p) {
        s.write<int32_t>(p.value);
        s.write_string(p.text);
    }
    // The unique_ptr owns the payload while the two reads run, so a throw from either frees it. On
    // success release() hands ownership to the caller.
    static TEST_PAYLOAD* read(PDB_SEGMENT& s) {
        auto p = std::make_unique<TEST_PAYLOAD>();
        p->value = s.read<int32_t>();
        p->text = s.read_string();
        return p.release();
    }
};

class TEST_MODEL : public KDB_MODEL {
  public:
    TEST_MODEL(const KDB_PATH& path, const std::string& type, int value = 0, std::string text = {})
        : KDB_MODEL(path, type) {
        // A model made without values still gets a payload, with value 0 and an empty text, so
        // create_new_model returns something that write_model_to_file accepts.
        payload = std::make_unique<TEST_PAYLOAD>(TEST_PAYLOAD{value, std::move(text)});
    }
    std::unique_ptr<TEST_PAYLOAD> payload;
};

class TEST_HANDLER : public KDB_MODEL_HANDLER {
  public:
    // The extension is not spelled out but taken from the file name the archive layer forms for
    // its unnamed segment. It therefore agrees with the segment name that the read and write
    // functions below use.
    explicit TEST_HANDLER(std::string type) : m_type(std::move(type)) {
        PDB_ARCHIVE archive(gen_generate_pdb_filename("foo", ""));
        m_extension =
            FIO_PATH(PDB_BASE_SEGMENT::filename(archive, "", PDB_CDB_SEG_BASE::extension())).extension();
    }
    std::string name_of_handled_type() const override { return m_type; }
    std::string get_type_extension() const override { return m_extension; }
    KDB_MODEL* create_new_model(const KDB_PATH& path) const override { return new TEST_MODEL(path, m_type); }
    KDB_MODEL* read_model_from_file(const KDB_PATH& path, const KDB_FILE& file) const override {
        if (!file.exists())
            return nullptr;
        PDB_ARCHIVE archive(file.get_fio_path().no_extension());
        TEST_PAYLOAD* payload = nullptr;
        try {
            pdb_read_ptr<TEST_PAYLOAD>(archive, "", PDB_CDB_SEG_BASE::extension(),
                                       &pdb_ptr_reader<TEST_PAYLOAD>, payload);
        } catch (const KORVANE_EXCEPTION& e) {
            // Only the invalid-path error counts as "no model" and gives null, like the missing
            // file above; every other archive error reaches the caller.
            if (e.get_error() != nullptr && e.get_error()->is<PDB_INVALID_PATH_ERRC>())
                return nullptr;
            throw;
        }
        archive.close();
        auto* model = new TEST_MODEL(path, m_type);
        // Replaces the default payload from the constructor and takes over the raw pointer that
        // the archive read filled in.
        model->payload.reset(payload);
        return model;
    }
    bool write_model_to_file(KDB_MODEL* model, const KDB_FILE& file, bool) const override {
        // A model of another kind, or one without a payload, is refused before the disk is
        // touched.
        auto* m = dynamic_cast<TEST_MODEL*>(model);
        if (m == nullptr || !m->payload)
            return false;
        FIO_FILE_SYSTEM::touch(file.get_fio_path());
        PDB_ARCHIVE archive(file.get_fio_path().no_extension());
        pdb_write_ptr<TEST_PAYLOAD>(archive, "", PDB_CDB_SEG_BASE::extension(), &pdb_ptr_writer<TEST_PAYLOAD>,
                                    m->payload.get(), 0, -1, 0);
        archive.close();
        return true;
    }

  private:
    std::string m_type;
    std::string m_extension;
};

// A fresh folder below the system's temporary directory, removed afterwards.
class TEST_FOLDER {
  public:
    TEST_FOLDER() {
        static int counter = 0;
        // The process id keeps parallel test processes apart and the counter keeps folders within
        // one process apart, as in kdb_test.4711.0 and kdb_test.4711.1.
        m_path = (std::filesystem::temp_directory_path() /
                  ("kdb_test." + std::to_string(::getpid()) + "." + std::to_string(counter++)))
                     .string();
        std::filesystem::remove_all(m_path);
    }
    ~TEST_FOLDER() { std::filesystem::remove_all(m_path); }
    const std::string& path() const { return m_path; }

  private:
    std::string m_path;
};

// A file that cannot be opened gives an empty string, the same as an empty file.
inline std::string read_bytes(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void write_bytes(const std::string& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << bytes;
}
