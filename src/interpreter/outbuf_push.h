// Hands the text of a builder to LPC code.
#pragma once

struct outbuffer_t;

// Pushes the builder's text as a new malloced string (the empty constant
// string when nothing was added) and empties the builder.
void outbuf_push(outbuffer_t *ob);
