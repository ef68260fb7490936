/*
 * Maps each verdict to its Status column text; FC_CACHE_MISS and FC_FILE_MISSING both show
 * "<unknown>", while FC_EMPTY and FC_CANCELLED show nothing.
 */
#include "compare/compare_result.h"

namespace tandrel {

std::string_view CompareResultText(TFileCompareResult result) {
    switch (result) {
        case FC_EMPTY:
            return "";
        case FC_IDENTICAL:
            return "IDENTICAL";
        case FC_LOOSE_COPY:
            return "content differs";
        case FC_SIZE_DIFFERENT:
            return "size is different";
        case FC_ACCESS_VIOLATION:
            return "cannot be read";
        case FC_RIGHT_MISSING:
            return "right-file not found";
        case FC_CANCELLED:
            return "";
        case FC_DELETED:
            return "<deleted>";
        case FC_CACHE_MISS:
            return "<unknown>";
        case FC_FILE_MISSING:
            return "<unknown>";
        case FC_LEFT_MISSING:
            return "left-file not found";
    }
    // Reached only for a value outside the enumerators, which the uint8_t underlying type allows.
    return "";
}

}  // namespace tandrel
