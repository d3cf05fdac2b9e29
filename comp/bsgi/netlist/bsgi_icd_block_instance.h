// A block instance of the device, named by its UID (the name of its configuration-bit intent instance);
// sets and maps of blocks are ordered by UID, byte by byte.
#pragma once

#include <string>

class BSGI_ICD_BLOCK_INSTANCE {
  public:
    BSGI_ICD_BLOCK_INSTANCE() : m_uid("(NULL)") {}
    explicit BSGI_ICD_BLOCK_INSTANCE(std::string uid) : m_uid(std::move(uid)) {}
    virtual ~BSGI_ICD_BLOCK_INSTANCE() = default;
    BSGI_ICD_BLOCK_INSTANCE(const BSGI_ICD_BLOCK_INSTANCE&) = default;
    BSGI_ICD_BLOCK_INSTANCE& operator=(const BSGI_ICD_BLOCK_INSTANCE&) = default;

    const std::string& get_name() const { return m_uid; }
    const std::string& get_uid() const { return m_uid; }
    bool operator<(const BSGI_ICD_BLOCK_INSTANCE& other) const { return m_uid < other.m_uid; }

  private:
    std::string m_uid;
};
