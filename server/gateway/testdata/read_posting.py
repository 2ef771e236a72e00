#!/usr/bin/env python3
# Reads a posted message with Python's email package, as a mail reader on
# the Internet does, and compares what it reads with what the caller wrote.
#
#   read_posting.py MESSAGE EXPECTED [CHARSET]
#
# EXPECTED holds lines "key<TAB>value", the value's bytes escaped as Python
# escapes them (\n, \\, \xNN) and read as CHARSET: cp1252 (the default,
# the set of a Windows-1252 posting) or utf-8 (the set of a UTF-8 one).
# Keys: a header name (Subject, To, Organization: its value as read); "From
# comment", "Reply-To comment" (the comment after the address, its quoted
# pairs undone and its encoded words decoded with email.header); "From
# address"; "body" (the first text part), "trailer" (the last text part);
# "charset" and "cte" of the first text part; "filename" and "attachment"
# (its bytes, read as Latin-1) of the application/octet-stream part.
# Always checked: no defects anywhere, no CR, no line over 998 octets, and
# every encoded word of the header decodes on its own in its charset (a word
# never holds part of a character).
# Prints each difference and exits 1 when there is one.
import base64
import binascii
import codecs
import email.header
import email.policy
import re
import sys
from email.parser import BytesParser


def expected_values(path):
    values = {}
    for line in open(path, 'rb').read().split(b'\n'):
        if line:
            key, _, value = line.partition(b'\t')
            values[key.decode()] = codecs.escape_decode(value)[0]
    return values


def raw_field(raw, name):
    """The field's value in the raw header, unfolded."""
    header = raw.split(b'\n\n', 1)[0].decode('ascii', 'replace')
    lines = header.split('\n')
    for i, line in enumerate(lines):
        if line.lower().startswith(name.lower() + ':'):
            value = line[len(name) + 1:]
            for more in lines[i + 1:]:
                if not more[:1] in (' ', '\t'):
                    break
                value += more
            return value
    return None


def comment_of(value):
    """The first comment of a field value, quoted pairs undone."""
    start = value.find('(')
    if start < 0:
        return None
    depth, out, i = 0, '', start
    while i < len(value):
        c = value[i]
        if c == '\\':
            out += value[i + 1]
            i += 2
            continue
        if c == '(':
            depth += 1
            if depth == 1:
                i += 1
                continue
        if c == ')':
            depth -= 1
            if depth == 0:
                return out
        out += c
        i += 1
    return None


ENCODED_WORD = re.compile(rb'=\?([^?]+)\?([QqBb])\?([^?]*)\?=')


def undecodable_words(raw):
    """The header's encoded words that do not decode on their own."""
    header = raw.split(b'\n\n', 1)[0]
    bad = []
    for charset, encoding, text in ENCODED_WORD.findall(header):
        try:
            if encoding in b'Bb':
                data = base64.b64decode(text, validate=True)
            else:
                data = binascii.a2b_qp(text.replace(b'_', b' '), header=True)
            data.decode(charset.decode('ascii'), 'strict')
        except (ValueError, LookupError):
            bad.append(b'=?%s?%s?%s?=' % (charset, encoding, text))
    return bad


def main():
    raw = open(sys.argv[1], 'rb').read()
    want = expected_values(sys.argv[2])
    values_charset = sys.argv[3] if len(sys.argv) > 3 else 'cp1252'
    message = BytesParser(policy=email.policy.default).parsebytes(raw)
    problems = []

    def check(what, got, expected):
        if got != expected:
            problems.append(f'{what}: read {got!r}, written {expected!r}')

    for part in message.walk():
        if part.defects:
            problems.append(f'defects in {part.get_content_type()}: {part.defects}')
        for name, value in part.items():
            if getattr(value, 'defects', None):
                problems.append(f'defects in {name}: {value.defects}')
    if b'\r' in raw:
        problems.append('a CR in the message')
    if any(len(line) > 998 for line in raw.split(b'\n')):
        problems.append('a line over 998 octets')
    for word in undecodable_words(raw):
        problems.append(f'an encoded word that does not decode on its own: {word!r}')

    texts = [p for p in message.walk() if p.get_content_type() == 'text/plain']
    attachments = [p for p in message.walk() if p.get_content_type() == 'application/octet-stream']
    for key, value in want.items():
        text = None if key == 'attachment' else value.decode(values_charset)
        if key.endswith(' comment'):
            field = key[:-len(' comment')]
            comment = comment_of(raw_field(raw, field) or '')
            decoded = None
            if comment is not None:
                decoded = str(email.header.make_header(email.header.decode_header(comment)))
            check(key, decoded, text)
        elif key == 'From address':
            check(key, message['From'].addresses[0].addr_spec, text)
        elif key == 'body':
            check(key, texts[0].get_content() if texts else None, text)
        elif key == 'trailer':
            check(key, texts[-1].get_content() if texts else None, text)
        elif key == 'charset':
            check(key, texts[0].get_content_charset('us-ascii') if texts else None, text)
        elif key == 'cte':
            check(key, texts[0].get('Content-Transfer-Encoding', '7bit') if texts else None, text)
        elif key == 'filename':
            check(key, attachments[0].get_filename() if attachments else None, text)
        elif key == 'attachment':
            check(key, attachments[0].get_payload(decode=True) if attachments else None, value)
        else:
            check(key, str(message[key]) if key in message else None, text)
    print('\n'.join(problems))
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main())
