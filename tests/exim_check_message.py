#!/usr/bin/env python3
"""Reads one message with Python's email package, as a mail reader would,
and prints what the Exim tests check, one "field value" line each: every
defect the parser found (none is the goal), the envelope line if the file
starts with one, the header fields, and the text of the first text part.

usage: exim_check_message.py FILE
"""
import email
import email.policy
import sys


def out(name, value):
    text = "" if value is None else str(value)
    sys.stdout.buffer.write((name + " " + text.replace("\n", "|") + "\n").encode("utf-8"))


def first_text(message):
    for part in message.walk():
        if part.get_content_maintype() == "text":
            return part.get_content()
    return None


def main():
    with open(sys.argv[1], "rb") as f:
        raw = f.read()
    message = email.message_from_bytes(raw, policy=email.policy.default)
    for part in message.walk():
        for defect in part.defects:
            out("defect", type(defect).__name__)
    out("envelope", message.get_unixfrom())
    for field in ("Return-path", "From", "To", "Subject", "Content-Type"):
        out(field.lower(), message[field])
    out("text", first_text(message))


main()
