// Braces in strings, character literals, comments and preprocessor lines do not count; a constructor's
// initialisers, lambdas among them, are part of it.
#include <functional>
#define OPEN {

struct Window {
    Window();
    std::function<void()> onClose;
    int size;
};

Window::Window()
    : onClose([] { /* } */ }),
      size{3}
{
    const char* text = "}\"}";
    char close = '}';
    char quote = '\'';
    /* { */ /* a comment over
       two lines } */
    // }
    (void)text;
    (void)close;
    (void)quote;
    size -= 1;
    size -= 2;
    size -= 3;
    size -= 4;
    size -= 5;
    size -= 6;
    size -= 7;
    size -= 8;
    size -= 9;
    size -= 10;
    size -= 11;
    size -= 12;
    size -= 13;
    size -= 14;
    size -= 15;
    size -= 16;
    size -= 17;
    size -= 18;
    size -= 19;
    size -= 20;
    size -= 21;
    size -= 22;
    size -= 23;
    size -= 24;
    size -= 25;
    size -= 26;
    size -= 27;
    size -= 28;
    size -= 29;
    size -= 30;
    size -= 31;
    size -= 32;
    size -= 33;
    size -= 34;
    size -= 35;
    size -= 36;
    size -= 37;
    size -= 38;
    size -= 39;
    size -= 40;
    size -= 41;
    size -= 42;
    size -= 43;
    size -= 44;
    size -= 45;
    size -= 46;
    size -= 47;
    size -= 48;
    size -= 49;
    size -= 50;
    size -= 51;
    size -= 52;
    size -= 53;
    size -= 54;
    size -= 55;
    size -= 56;
    size -= 57;
    size -= 58;
    size -= 59;
    size -= 60;
    size -= 61;
    size -= 62;
    size -= 63;
    size -= 64;
    size -= 65;
    size -= 66;
    size -= 67;
    size -= 68;
    size -= 69;
    size -= 70;
    size -= 71;
    size -= 72;
    size -= 73;
    size -= 74;
    size -= 75;
    size -= 76;
    size -= 77;
    size -= 78;
    size -= 79;
    size -= 80;
    size -= 81;
    size -= 82;
    size -= 83;
    size -= 84;
    size -= 85;
    size -= 86;
    size -= 87;
    size -= 88;
    size -= 89;
    size -= 90;
    size -= 91;
    size -= 92;
    size -= 93;
    size -= 94;
    size -= 95;
    size -= 96;
    size -= 97;
    size -= 98;
    size -= 99;
    size -= 100;
    size -= 101;
    size -= 102;
    size -= 103;
    size -= 104;
    size -= 105;
    size -= 106;
    size -= 107;
    size -= 108;
    size -= 109;
    size -= 110;
    size -= 111;
    size -= 112;
    size -= 113;
    size -= 114;
    size -= 115;
    size -= 116;
    size -= 117;
    size -= 118;
    size -= 119;
    size -= 120;
    size -= 121;
    size -= 122;
    size -= 123;
    size -= 124;
    size -= 125;
    size -= 126;
    size -= 127;
    size -= 128;
    size -= 129;
    size -= 130;
    size -= 131;
    size -= 132;
    size -= 133;
    size -= 134;
    size -= 135;
    size -= 136;
    size -= 137;
}

// Exactly 150 lines: fits.
void Fits()
{
    int n = 0;
    n ^= 0;
    n ^= 1;
    n ^= 2;
    n ^= 3;
    n ^= 4;
    n ^= 5;
    n ^= 6;
    n ^= 7;
    n ^= 8;
    n ^= 9;
    n ^= 10;
    n ^= 11;
    n ^= 12;
    n ^= 13;
    n ^= 14;
    n ^= 15;
    n ^= 16;
    n ^= 17;
    n ^= 18;
    n ^= 19;
    n ^= 20;
    n ^= 21;
    n ^= 22;
    n ^= 23;
    n ^= 24;
    n ^= 25;
    n ^= 26;
    n ^= 27;
    n ^= 28;
    n ^= 29;
    n ^= 30;
    n ^= 31;
    n ^= 32;
    n ^= 33;
    n ^= 34;
    n ^= 35;
    n ^= 36;
    n ^= 37;
    n ^= 38;
    n ^= 39;
    n ^= 40;
    n ^= 41;
    n ^= 42;
    n ^= 43;
    n ^= 44;
    n ^= 45;
    n ^= 46;
    n ^= 47;
    n ^= 48;
    n ^= 49;
    n ^= 50;
    n ^= 51;
    n ^= 52;
    n ^= 53;
    n ^= 54;
    n ^= 55;
    n ^= 56;
    n ^= 57;
    n ^= 58;
    n ^= 59;
    n ^= 60;
    n ^= 61;
    n ^= 62;
    n ^= 63;
    n ^= 64;
    n ^= 65;
    n ^= 66;
    n ^= 67;
    n ^= 68;
    n ^= 69;
    n ^= 70;
    n ^= 71;
    n ^= 72;
    n ^= 73;
    n ^= 74;
    n ^= 75;
    n ^= 76;
    n ^= 77;
    n ^= 78;
    n ^= 79;
    n ^= 80;
    n ^= 81;
    n ^= 82;
    n ^= 83;
    n ^= 84;
    n ^= 85;
    n ^= 86;
    n ^= 87;
    n ^= 88;
    n ^= 89;
    n ^= 90;
    n ^= 91;
    n ^= 92;
    n ^= 93;
    n ^= 94;
    n ^= 95;
    n ^= 96;
    n ^= 97;
    n ^= 98;
    n ^= 99;
    n ^= 100;
    n ^= 101;
    n ^= 102;
    n ^= 103;
    n ^= 104;
    n ^= 105;
    n ^= 106;
    n ^= 107;
    n ^= 108;
    n ^= 109;
    n ^= 110;
    n ^= 111;
    n ^= 112;
    n ^= 113;
    n ^= 114;
    n ^= 115;
    n ^= 116;
    n ^= 117;
    n ^= 118;
    n ^= 119;
    n ^= 120;
    n ^= 121;
    n ^= 122;
    n ^= 123;
    n ^= 124;
    n ^= 125;
    n ^= 126;
    n ^= 127;
    n ^= 128;
    n ^= 129;
    n ^= 130;
    n ^= 131;
    n ^= 132;
    n ^= 133;
    n ^= 134;
    n ^= 135;
    n ^= 136;
    n ^= 137;
    n ^= 138;
    n ^= 139;
    n ^= 140;
    n ^= 141;
    n ^= 142;
    n ^= 143;
    n ^= 144;
    (void)n;
}

// A table at the top level is no function.
const int kTable[] = {
    0,
    1,
    2,
    3,
    4,
    5,
    6,
    7,
    8,
    9,
    10,
    11,
    12,
    13,
    14,
    15,
    16,
    17,
    18,
    19,
    20,
    21,
    22,
    23,
    24,
    25,
    26,
    27,
    28,
    29,
    30,
    31,
    32,
    33,
    34,
    35,
    36,
    37,
    38,
    39,
    40,
    41,
    42,
    43,
    44,
    45,
    46,
    47,
    48,
    49,
    50,
    51,
    52,
    53,
    54,
    55,
    56,
    57,
    58,
    59,
    60,
    61,
    62,
    63,
    64,
    65,
    66,
    67,
    68,
    69,
    70,
    71,
    72,
    73,
    74,
    75,
    76,
    77,
    78,
    79,
    80,
    81,
    82,
    83,
    84,
    85,
    86,
    87,
    88,
    89,
    90,
    91,
    92,
    93,
    94,
    95,
    96,
    97,
    98,
    99,
    100,
    101,
    102,
    103,
    104,
    105,
    106,
    107,
    108,
    109,
    110,
    111,
    112,
    113,
    114,
    115,
    116,
    117,
    118,
    119,
    120,
    121,
    122,
    123,
    124,
    125,
    126,
    127,
    128,
    129,
    130,
    131,
    132,
    133,
    134,
    135,
    136,
    137,
    138,
    139,
    140,
    141,
    142,
    143,
    144,
    145,
    146,
    147,
    148,
    149,
    150,
    151,
    152,
    153,
    154,
    155,
    156,
    157,
    158,
    159,
    160,
    161,
    162,
    163,
    164,
    165,
    166,
    167,
    168,
    169,
    170,
    171,
    172,
    173,
    174,
    175,
    176,
    177,
    178,
    179,
    180,
    181,
    182,
    183,
    184,
    185,
    186,
    187,
    188,
    189,
    190,
    191,
    192,
    193,
    194,
    195,
    196,
    197,
    198,
    199,
};
