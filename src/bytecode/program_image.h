// The image of a program: its name, every table field by field in a fixed
// little-endian layout, its texts, line numbers, string switch positions and
// the names of the simulated efuns it calls. Saved binaries and the swap file
// store programs this way and build them again from it; reading checks every
// count, index, offset and code address before anything is built.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "bytecode/program.h"

// A parsed image. The parts hold no shared strings and no programs yet: the
// texts are views into the bytes the image was read from, and the keys of
// the string switches in the code are still string-table indices.
struct program_image_t {
    std::string_view name;
    program_parts_t parts;  // names, strings and inherited programs null
    std::vector<std::string_view> inherit_names;
    std::vector<std::string_view> strings;
    std::vector<std::string_view> variable_names;
    std::vector<std::string_view> function_names;
    std::vector<uint16_t> string_switches;  // positions of the string switch instructions
    // The simulated efun numbers the code uses, with their names.
    std::vector<uint16_t> simul_numbers;
    std::vector<std::string_view> simul_names;
    // Positions of the simul efun number operands in the code.
    std::vector<uint16_t> simul_operands;
    // (inherit index, runtime slot there) of every call_inherited.
    std::vector<std::pair<uint16_t, uint16_t>> inherited_calls;
};

// Appends the image of prog to out, with its line-number block when that is
// in memory. False, with out unchanged, when a text is longer than 65535
// bytes or a string switch key or simulated efun number has no name.
bool write_program_image(const program_t *prog, std::vector<unsigned char> &out);

// Parses the image at data[0..size) into image; *used gets its length.
// False when anything in it is inconsistent (image then unspecified).
bool parse_program_image(const unsigned char *data, size_t size, program_image_t &image, size_t *used);

// Whether a parsed image fits the programs it inherits (one per inherit
// record, in order): the offsets, slots and variables it assumes of them.
bool image_fits_inherits(const program_image_t &image, program_t *const *inherits);

// Builds the program of an image that fits its inherits, taking over one
// reference to each of them. With remap_simuls the simulated efun numbers
// are translated through their names into this driver's numbers. Returns
// null, the references released, when a name is not a simulated efun.
program_t *make_program_from_image(program_image_t &image, const std::vector<program_t *> &inherits,
                                   bool remap_simuls);

// Whether bytes[0..size) is a well-formed line-number block.
bool valid_line_block(const unsigned char *block, size_t size);
