#!/usr/bin/env python3
"""Embeds a text file in a C++ source file as a std::string_view constant.

    embed_text.py --input FILE --output OUT.cpp --namespace a::b --name NAME

OUT.cpp defines `const std::string_view NAME` in the namespace, holding FILE's
bytes exactly. The bytes are written as ordinary string literals, one per
line of the input: printable ASCII stays readable, everything else (and
backslash and double quote) becomes a three-digit octal escape, which cannot
run into the next character the way a hex escape would. A header declares
`extern const std::string_view NAME;`.
"""

import argparse
import os
import re
import sys

IDENTIFIER = re.compile(r"[A-Za-z_][A-Za-z0-9_]*\Z")


def escape_byte(byte):
    if byte in (0x22, 0x5C) or byte < 0x20 or byte > 0x7E:
        return "\\%03o" % byte
    if byte == 0x3F:
        # A '?' next to another could once form a trigraph; escaping it keeps
        # the output valid for any compiler mode.
        return "\\077"
    return chr(byte)


def literal_lines(data):
    lines = data.splitlines(keepends=True) or [b""]
    return ['"' + "".join(escape_byte(b) for b in line) + '"' for line in lines]


def render(data, namespace, name, source_name):
    body = "\n    ".join(literal_lines(data))
    return (
        "// Generated from %s by tools/embed/embed_text.py. Do not edit.\n"
        "#include <string_view>\n"
        "\n"
        "namespace %s {\n"
        "\n"
        "namespace {\n"
        "constexpr char %s_bytes[] =\n"
        "    %s;\n"
        "}  // namespace\n"
        "\n"
        "extern const std::string_view %s;\n"
        "constinit const std::string_view %s{%s_bytes, sizeof(%s_bytes) - 1};\n"
        "\n"
        "}  // namespace %s\n"
        % (source_name, namespace, name, body, name, name, name, name, namespace)
    )


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--input", required=True)
    parser.add_argument("--output", required=True)
    parser.add_argument("--namespace", required=True)
    parser.add_argument("--name", required=True)
    args = parser.parse_args(argv)

    if not IDENTIFIER.match(args.name):
        parser.error("--name must be a C++ identifier")
    if not all(IDENTIFIER.match(part) for part in args.namespace.split("::")):
        parser.error("--namespace must be identifiers joined by ::")

    with open(args.input, "rb") as source:
        data = source.read()
    text = render(data, args.namespace, args.name, os.path.basename(args.input))

    # Rewrite only on change, so that an unchanged script rebuilds nothing.
    try:
        with open(args.output, "r", encoding="ascii", newline="") as existing:
            if existing.read() == text:
                return 0
    except FileNotFoundError:
        pass
    os.makedirs(os.path.dirname(os.path.abspath(args.output)), exist_ok=True)
    with open(args.output, "w", encoding="ascii", newline="\n") as out:
        out.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
