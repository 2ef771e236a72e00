# Writes every application/octet-stream part of a message into a directory
# as Python's email package decodes it (base64, x-uuencode), under the last
# component of its file name, or part-N without one.
#
#   python3 python_parts.py MESSAGE DIR
import email
import email.policy
import os
import sys

with open(sys.argv[1], "rb") as source:
    message = email.message_from_binary_file(source, policy=email.policy.compat32)
for number, part in enumerate(message.walk()):
    if part.get_content_type() != "application/octet-stream":
        continue
    name = os.path.basename(part.get_filename() or "part-%d" % number)
    with open(os.path.join(sys.argv[2], name), "wb") as out:
        out.write(part.get_payload(decode=True) or b"")
