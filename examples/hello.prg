* hello.prg: the driver's own messages, no printer needed.
* CFPARMESSA turns an error code into a class text and a detail text; its outputs are
* passed by reference and must hold texts already.
a := ""
b := ""
? CFERROR()
? CFPARMESSA(0, @a, @b), a, b
? CFPARMESSA(771, @a, @b), a, b
? CFPARMESSA(0x308, @a, @b), a, b
? CFPARMESSA(5, @a, @b), a, b
? CFPARMESSA(0x311, @a, @b), a, b
? CFPARMESSA(0x400, @a, @b), a, b
? CFPARMESSA(-1, @a, @b), a, b
? CFPARMESSA(0x101, @a, @b), a, b
? CFPARMESSA(0x202, @a, @b), a, b
code := 0x302
? CFPARMESSA(@code, @a, @b), code, a, b     // the code may come by reference too
? CFERROR()                                 // CFPARMESSA leaves the last error alone
*
* A bad call is refused with -2 and leaves 771 (0x303) as the last error.
? CFPARMESSA(771)
? CFERROR()
? CFERROR(1, "x", @a), CFERROR()            // CFERROR takes any arguments
* An output passed by value, or a variable holding a number where a text is expected:
* nothing is written.
? CFPARMESSA(0, a, @b), a, b
n := 5
? CFPARMESSA(0, @n, @b), n, b
? CFPARMESSA(0, @unset, @b), unset, b
