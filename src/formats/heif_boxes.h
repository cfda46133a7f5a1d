#pragma once

// The few ISO base media file boxes the AVIF and HEIF rows look at
// themselves: the brands of the leading `ftyp` box, which tell the two
// apart, and whether the item properties rotate or mirror the picture.

#include <cstddef>
#include <cstdint>

namespace tintora {

// FORMAT_AVIF for an `ftyp` box whose major brand is "avif" or "avis", or
// "mif1"/"msf1" with "avif" or "avis" among the compatible brands (as far as
// `size` reaches); FORMAT_HEIF for the HEVC brands ("heic", "heix", "hevc",
// "hevx", "heim", "heis") and any other "mif1"/"msf1" file; 0 otherwise.
int SniffHeifFamily(const uint8_t* data, size_t size);

// True when the `meta` box's item properties hold an `irot` or `imir`
// property. The readers then take the picture's orientation from those
// and leave an EXIF orientation alone: writers that store both describe the
// same turn twice.
bool HasTransformProperty(const uint8_t* data, size_t size);

// True when an image spatial extent property (`ispe`) of the item
// properties declares a picture above the page limits: the reason a parser
// that refuses such pictures itself gave up.
bool DeclaresPictureAboveLimit(const uint8_t* data, size_t size);

// False when the primary item, or a picture it is derived from, is derived
// (`dimg` references) from an item that is not a declared picture (an
// `infe` of type "hvc1", "av01", "grid", "iden" or "iovl"): libheif
// 1.15 stops the process on an assertion for such a file instead of
// refusing it. Also false for a file with more than one top-level `meta`
// box, as the checks here read the first and libheif the last.
bool DerivationsComplete(const uint8_t* data, size_t size);

// What the HEVC sequence parameter sets in the `hvcC` properties declare
// for the size of the coded pictures, which libde265 allocates by, and what
// each `grid` item's description declares for its output and each `iovl`
// item's for its canvas, which libheif allocates by; libheif 1.15 holds none
// of them to anything. A coded picture may exceed the largest `ispe` by the
// coding blocks' padding (64 a side), a grid's output or an overlay's canvas
// not at all.
enum class CodedSizes {
    Allowed,   // every `hvcC` parameter set and grid within those limits
    TooLarge,  // one declares a picture above the page limits
    Bad,       // one declares more than the boxes do, or cannot be read
};
CodedSizes CheckCodedSizes(const uint8_t* data, size_t size);

// True when the item properties hold at least one coded picture's
// configuration (`hvcC`, `av1C`) and every one says monochrome: the HEIF
// reader's grey flag (libheif 1.15 does not tell a handle's colour form).
bool AllPicturesMonochrome(const uint8_t* data, size_t size);

}  // namespace tintora
