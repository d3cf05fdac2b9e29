// Device location library: the location translator of a part, which turns location texts into
// location indexes.
//
// Stand-in model: a location text names a placement site of the current device's die as
// "X<column>_Y<row>_N<z>" (decimal numbers, no blanks); its location index is the site's. A text of
// another form, or one that names no site (or a die whose placement data is not loaded), is rejected.
// A part's translator reads the current device only while that device is of the part.
#pragma once

#include <cstdint>
#include <string>

#include "devstore_dev.h"

class DLOC_TRANSLATOR {
  public:
    explicit DLOC_TRANSLATOR(DEV_PART_ENUM part) : m_part(part) {}
    DEV_PART_ENUM get_part() const { return m_part; }
    // The location index the text names; false, with location untouched, when it names none.
    bool string_to_location(const std::string& text, uint32_t& location) const;
    // The text of a site (the inverse of string_to_location); false when the site is none.
    bool location_to_string(uint32_t site, std::string& text) const;

  private:
    DEV_PART_ENUM m_part;
};

// The translator of the part (one per part, kept for the process).
const DLOC_TRANSLATOR* dloc_get_translator(DEV_PART_ENUM part);
