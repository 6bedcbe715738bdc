#!/usr/bin/env python3
"""Turns the measured platform behaviour (vectors.json of the profile reader,
the file search and the name collation) into the plain text tables the
settings tests read.

usage: convert_vectors.py path/to/vectors.json  (writes beside this script)

Every table line is tab-separated; byte strings are escaped C-style (\\\\, \\t,
\\r, \\n, \\xNN for control and non-ASCII bytes). Rows the platform's own
behaviour does not settle are left out; so are the two places where this
tool departs from it on purpose (a UTF-8 byte order mark is skipped), which
the tests check on their own.
"""
import json
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
DEFAULT_SENTINEL = '(default)'
DELIBERATE_DEPARTURES = {'utf8_bom', 'utf8_bom_nonascii'}


def esc(text):
    out = []
    for ch in text:
        code = ord(ch)
        if ch == '\\':
            out.append('\\\\')
        elif ch == '\t':
            out.append('\\t')
        elif ch == '\r':
            out.append('\\r')
        elif ch == '\n':
            out.append('\\n')
        elif code < 0x20 or code >= 0x7F:
            out.append('\\x%02X' % code)
        else:
            out.append(ch)
    return ''.join(out)


def row(*fields):
    return '\t'.join(fields) + '\n'


def ini_table(ini):
    lines = ['# file <id> <content>, then query <section> <key> <=value | ! for missing>\n']
    for case in ini['cases']:
        if not case['file_exists'] or case['id'] in DELIBERATE_DEPARTURES:
            continue
        queries = []
        for q in case['queries']:
            if q['windows'] == 'unknown' or q['default'] != DEFAULT_SENTINEL:
                continue
            value = q.get('windows_value', q['value'])
            expected = '!' if value == DEFAULT_SENTINEL else '=' + esc(value)
            queries.append(row('query', esc(q['section']), esc(q['key']), expected))
        if queries:
            lines.append(row('file', case['id'], esc(case['content'])))
            lines.extend(queries)
    return lines


def find_table(find):
    lines = ['# file|dir <name>; mask <mask> <long names found...>; match <mask> <name> <1|0>\n']
    for entry in find['setup']:
        lines.append(row('dir' if entry['dir'] else 'file', esc(entry['name'].replace('\\', '/'))))
    for m in find['masks']:
        model = m['windows_model']
        found = [] if 'error' in model else model['files_long_names_only']
        lines.append(row('mask', esc(m['mask']), *[esc(n) for n in found]))
    for check in find['windows_model']['self_checks']:
        lines.append(row('match', esc(check['mask']), esc(check['name']), '1' if check['expected'] else '0'))
    return lines


def is_ascii(name):
    return all(ord(ch) < 0x80 for ch in name)


def sort_table(sort):
    lines = ['# order starts a list of groups in ascending order; group <names that collate equal>;\n',
             '# pair <a> <b> <-1|0|1>\n']
    for source in (sort['task'], sort['extra']):
        lines.append('order\n')
        for group in source['compare_string_groups']:
            if all(is_ascii(n) for n in group):
                lines.append(row('group', *[esc(n) for n in group]))
    model = sort['portable_model']
    for fact in model['windows_verified_facts']:
        lines.append(row('pair', esc(fact['a']), esc(fact['b']), str(fact['expected'])))
    for name in ('simple', 'ascii'):
        for a, b, expected in model['checked_against_wine'][name]['sample']:
            lines.append(row('pair', esc(a), esc(b), str(expected)))
    return lines


def write(name, lines):
    with open(os.path.join(HERE, name), 'w', encoding='ascii', newline='\n') as f:
        f.writelines(lines)


def main():
    with open(sys.argv[1], encoding='utf-8') as f:
        vectors = json.load(f)
    write('profile_cases.txt', ini_table(vectors['ini']))
    write('file_masks.txt', find_table(vectors['find']))
    write('name_order.txt', sort_table(vectors['sort']))


if __name__ == '__main__':
    main()
