#!/usr/bin/env python3
"""Writes a program's manual page from its own --help, so the two never drift.

The help texts follow one layout, which this reads:
  - "Usage: " and the lines aligned under it: the synopsis; the lines after
    it, up to the first blank line: the description;
  - a heading ("Options:", "Exit status:", any short line ending in ":")
    followed by indented items, each "TERM  text" (two spaces or more between
    them) with deeper-indented lines continuing the text;
  - free paragraphs, where "Key: text" starts a definition (indented lines
    continue it) and indented lines after a line ending in ":" are an example.

--section "PREFIX=TITLE" starts the section TITLE at the paragraph that begins
with PREFIX; with --section-source OTHER that part is taken from OTHER's
--help instead (the window's page borrows the settings file reference from
tavrin-cli's). A synopsis line "PROGRAM a|b|c ..." names the program's
commands (tavrin-cli's is made from its table of commands): COMMANDS then
holds "PROGRAM a --help" and the others, in that order.

--language LANG writes the page in that language: the programs run with
LANGUAGE=LANG (in the C.UTF-8 locale, which every glibc has, so the page does
not depend on the locales the machine has generated), and the page's own
headings come from PAGE_WORDS. A help text without its translation is shown
in English, as the program shows it: the page is still made, with a warning
(scripts/check-translations.sh is the gate that fails on it).
"""
import argparse
import datetime
import os
import re
import subprocess
import sys
import unicodedata

# Item lines: the term, then two spaces or more, then its text.
ITEM = re.compile(r"^(\s+)(\S.*?)(?:\s{2,}(\S.*))?$")
DEFINITION = re.compile(r"^([A-Za-z][\w.]*): (.*)$")
# Words that are options or commands ("--quiet", "-j") get real minus signs.
OPTION_WORD = re.compile(r"(?<![\w-])(--?)(?=[A-Za-z0-9])")
SECTION_NAMES = {"options": "OPTIONS", "exit status": "EXIT STATUS"}
# The headings the page adds of its own, in the languages pages are made in.
PAGE_WORDS = {
    "ja": {"NAME": "名前", "SYNOPSIS": "書式", "DESCRIPTION": "説明", "COMMANDS": "コマンド", "SEE ALSO": "関連項目",
           "User Commands": "ユーザーコマンド"},
}
# What groff needs to set a language's text, after the title: Japanese
# breaks lines between any two characters but not before closing punctuation
# or small kana (groff's ja.tmac; other formatters skip the request), and is
# set ragged right, as its lines have no spaces to stretch.
PREAMBLES = {"ja": [r".if \n(.g .mso ja.tmac", ".ad l"]}
# "Usage: " or its translation, at the start of a help text.
USAGE = re.compile(r"^[^\s:]+: ")

language = None


def word(english):
    return PAGE_WORDS.get(language, {}).get(english, english)


# A run of English words: a paragraph that has one and reads the same in the
# page's language as in English has no translation.
ENGLISH_WORDS = re.compile(r"[A-Za-z]+ [a-z]+ [a-z]+ [a-z]+")


def environment(page_language):
    env = dict(os.environ, QT_QPA_PLATFORM="offscreen")
    if page_language:
        for name in ("LC_MESSAGES", "LANG"):
            env.pop(name, None)
        env.update(LC_ALL="C.UTF-8", LANGUAGE=page_language)
    return env


def run_help(program, arguments, page_language):
    return subprocess.run([program, *arguments, "--help"], env=environment(page_language), check=True,
                          capture_output=True, encoding="utf-8", timeout=60).stdout


def help_text(program, *arguments):
    text = run_help(program, arguments, language)
    if language:
        english = blocks_of(run_help(program, arguments, "en"))
        for block in blocks_of(text):
            if block in english and any(ENGLISH_WORDS.search(raw) for raw in block):
                print(f"help-to-man: warning: {' '.join([program, *arguments])} --help has no '{language}' "
                      f"translation of \"{block[0].strip()}\" ...: the page shows it in English",
                      file=sys.stderr)
    return text


def commands_of(name, usage_lines):
    """The commands a synopsis line "NAME a|b|c ..." names, in its order."""
    for usage in usage_lines:
        match = re.match(rf"^\s*{re.escape(name)} ([a-z]+(?:\|[a-z]+)+)(?:\s|$)", usage)
        if match:
            return match.group(1).split("|")
    return []


def first_line_of_version(program):
    out = subprocess.run([program, "--version"], env=environment(language), check=True, capture_output=True,
                         encoding="utf-8", timeout=60)
    return out.stdout.splitlines()[0]


def is_text(request):
    return request != "" and not request.startswith((".", "'"))


def is_wide(character):
    return unicodedata.east_asian_width(character) in ("W", "F")


def joins_without_space(before, after):
    """Whether two lines of text join with no space between them: two wide
    characters (Japanese has no spaces between words), or wide punctuation
    before anything ("1 つ。" and "1 なら" make "1 つ。1 なら")."""
    return is_wide(before) and (is_wide(after) or unicodedata.category(before).startswith("P"))


def esc(text):
    text = text.replace("\\", "\\e")
    text = OPTION_WORD.sub(lambda m: "\\-" * len(m.group(1)), text)
    return text


def line(text):
    """One line of roff text; a leading dot or quote would be a request."""
    text = esc(text)
    return "\\&" + text if text[:1] in (".", "'") else text


def blocks_of(text):
    blocks, current = [], []
    for raw in text.splitlines():
        if raw.strip():
            current.append(raw.rstrip())
        elif current:
            blocks.append(current)
            current = []
    if current:
        blocks.append(current)
    return blocks


def indent(raw):
    return len(raw) - len(raw.lstrip())


def is_heading(block):
    head = block[0]
    return (indent(head) == 0 and head.endswith(":") and len(head.split()) <= 3 and len(block) > 1 and
            all(indent(raw) > 0 for raw in block[1:]))


class Page:
    def __init__(self):
        self.out = []

    def emit(self, *lines):
        self.out.extend(lines)

    def synopsis(self, usage_lines):
        self.emit(".SH " + word("SYNOPSIS"))
        for i, usage in enumerate(usage_lines):
            if i:
                self.emit(".br")
            words = usage.strip().split(None, 1)
            rest = words[1] if len(words) > 1 else ""
            self.emit(".B " + esc(words[0]))
            if len(words) > 1:
                self.emit(line(re.sub(r"\s{2,}", " ", words[1])))

    def items(self, block):
        """The indented items under a heading, as tagged paragraphs."""
        base = min(indent(raw) for raw in block)
        entries = []
        for raw in block:
            match = ITEM.match(raw)
            if indent(raw) == base and match:
                entries.append([match.group(2), [match.group(3)] if match.group(3) else []])
            elif entries:
                entries[-1][1].append(raw.strip())
        for term, text in entries:
            self.emit(".TP", ".B " + esc(term))
            self.emit(*(line(t) for t in text))

    def free(self, block):
        """Paragraph text, definitions and examples, in the order they come."""
        i = 0
        self.emit(".PP")
        while i < len(block):
            raw = block[i]
            definition = DEFINITION.match(raw)
            if indent(raw) == 0 and definition:
                self.emit(".TP", ".B " + esc(definition.group(1)), line(definition.group(2)))
                i += 1
                while i < len(block) and indent(block[i]) > 0:
                    self.emit(line(block[i].strip()))
                    i += 1
            elif indent(raw) > 0:
                self.emit(".PP", ".RS 4", ".nf")
                while i < len(block) and indent(block[i]) > 0:
                    self.emit(line(block[i].strip()))
                    i += 1
                self.emit(".fi", ".RE", ".PP")
            else:
                self.emit(line(raw))
                i += 1

    def heading_block(self, block, level):
        title = block[0][:-1]
        if level == ".SH":
            self.emit(".SH " + SECTION_NAMES.get(title.lower(), title.upper()))
        else:
            self.emit(".PP", esc(title) + ":", ".RS 4")
        self.items(block[1:])
        if level != ".SH":
            self.emit(".RE")


def split_usage(blocks):
    """The synopsis lines and the description lines of the first block."""
    first = blocks[0]
    usage_word = USAGE.match(first[0])
    if not usage_word:
        sys.exit("help-to-man: the help does not begin with 'Usage: '")
    usage = [first[0][usage_word.end():]]
    rest = first[1:]
    while rest and indent(rest[0]) > 0:
        usage.append(rest[0])
        rest = rest[1:]
    return usage, rest


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--program", required=True)
    parser.add_argument("--name", required=True)
    parser.add_argument("--summary", required=True)
    parser.add_argument("--section", default=None, help="PREFIX=TITLE")
    parser.add_argument("--section-source", default=None)
    parser.add_argument("--see-also", action="append", default=[])
    parser.add_argument("--language", default=None)
    parser.add_argument("--output", required=True)
    args = parser.parse_args()
    global language
    language = args.language

    epoch = os.environ.get("SOURCE_DATE_EPOCH")
    when = datetime.datetime.fromtimestamp(int(epoch), datetime.timezone.utc) if epoch else datetime.datetime.now(
        datetime.timezone.utc)
    version = first_line_of_version(args.program)
    source = re.sub(r"^\S+ \((.*)\) (\S+)$", r"\1 \2", version)

    prefix, title = args.section.split("=", 1) if args.section else (None, None)
    blocks = blocks_of(help_text(args.program))
    if prefix and args.section_source:
        borrowed = blocks_of(help_text(args.section_source))
        start = next((i for i, b in enumerate(borrowed) if b[0].startswith(prefix)), None)
        if start is None:
            sys.exit(f"help-to-man: no paragraph of {args.section_source} --help begins with '{prefix}'")
        blocks += borrowed[start:]

    page = Page()
    page.emit(f'.TH "{args.name.upper()}" "1" "{when:%Y-%m-%d}" "{esc(source)}" "{word("User Commands")}"')
    page.emit(*PREAMBLES.get(language, []))
    page.emit(".SH " + word("NAME"), f"{esc(args.name)} \\- {esc(args.summary)}")
    usage, description = split_usage(blocks)
    page.synopsis(usage)
    page.emit(".SH " + word("DESCRIPTION"))
    if description:
        page.free(description)
    for block in blocks[1:]:
        if prefix and block[0].startswith(prefix):
            page.emit(".SH " + title)
        if is_heading(block):
            page.heading_block(block, ".SH")
        else:
            page.free(block)

    commands = commands_of(args.name, usage)
    if commands:
        page.emit(".SH " + word("COMMANDS"))
    for command in commands:
        sub = blocks_of(help_text(args.program, command))
        sub_usage, sub_description = split_usage(sub)
        page.emit(f".SS {esc(args.name)} {esc(command)}")
        for i, usage in enumerate(sub_usage):
            page.emit(".PP" if i == 0 else ".br", ".B " + esc(usage.strip()))
        if sub_description:
            page.free(sub_description)
        for block in sub[1:]:
            if is_heading(block):
                page.heading_block(block, ".SS")
            else:
                page.free(block)

    if args.see_also:
        page.emit(".SH " + word("SEE ALSO"), ", ".join(f"\\fB{esc(n.split('(')[0])}\\fR({n.split('(')[1]}" for n in args.see_also))

    # A paragraph start right after another or after a heading says nothing.
    # Lines of text that break where Japanese puts no space are joined: roff
    # would put one there.
    text = []
    for request in page.out:
        if request == ".PP" and text and (text[-1] == ".PP" or text[-1].startswith((".SH", ".SS"))):
            continue
        if text and is_text(text[-1]) and is_text(request) and joins_without_space(text[-1][-1], request[0]):
            text[-1] += request
            continue
        text.append(request)
    with open(args.output, "w", encoding="utf-8") as out:
        out.write("\n".join(text) + "\n")


if __name__ == "__main__":
    main()
