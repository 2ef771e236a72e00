#!/usr/bin/env python3
"""Reads a failure notice with Python's email package, as a mail reader
would, and prints what the transport's tests check: every defect the parser
found (none is the goal), the structure, and the fields of each part.

usage: check_notice.py FILE
"""
import email
import email.policy
import sys


def out(*words):
    sys.stdout.buffer.write((" ".join(str(w) for w in words) + "\n").encode("utf-8"))


def main():
    with open(sys.argv[1], "rb") as f:
        message = email.message_from_binary_file(f, policy=email.policy.default)
    for part in message.walk():
        for defect in part.defects:
            out("defect", part.get_content_type(), type(defect).__name__, defect)
    out("type", message.get_content_type())
    out("report-type", message.get_param("report-type"))
    out("from", message["From"])
    out("to", message["To"])
    out("subject", message["Subject"])
    out("auto-submitted", message["Auto-Submitted"])
    parts = message.get_payload()
    out("parts", " ".join(p.get_content_type() for p in parts))
    text, status, headers = parts
    out("text", text.get_content().replace("\n", "|"))
    per_message, *per_recipient = status.get_payload()
    out("reporting-mta", per_message["Reporting-MTA"])
    for recipient in per_recipient:
        for field in ("Final-Recipient", "Action", "Status", "Diagnostic-Code"):
            out(field.lower(), recipient[field])
    out("headers", headers.get_payload(decode=True).decode("latin-1").replace("\n", "|"))


main()
