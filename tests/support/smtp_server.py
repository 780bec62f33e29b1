#!/usr/bin/env python3
"""A mail server for the tests: aiosmtpd on a free loopback port.

    smtp_server.py --messages DIR [--tls-cert F --tls-key F (--implicit-tls | --starttls)]
                   [--user U --password P]

With a user, AUTH LOGIN is offered and required, and only those credentials pass. Every message
received is written to DIR as NNNN.eml (the bytes as they came) with NNNN.json: the envelope
(sender, recipients, the user that logged in) and the message as a mail reader decodes it (subject,
sender's name and address, the plain-text body, each attachment's name, type and bytes in
base64). Prints "listening on 127.0.0.1:PORT" when ready;
ends cleanly on SIGTERM.
"""

import argparse
import asyncio
import base64
import email
import email.policy
import email.utils
import json
import os
import signal
import ssl
import sys

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword

args = argparse.ArgumentParser()
args.add_argument('--messages', required=True)
args.add_argument('--tls-cert')
args.add_argument('--tls-key')
args.add_argument('--implicit-tls', action='store_true')
args.add_argument('--starttls', action='store_true')
args.add_argument('--user')
args.add_argument('--password')
options = args.parse_args()


class Keeper:
    count = 0

    async def handle_DATA(self, server, session, envelope):
        Keeper.count += 1
        base = os.path.join(options.messages, '%04d' % Keeper.count)
        with open(base + '.eml.part', 'wb') as f:
            f.write(envelope.original_content)
        message = email.message_from_bytes(envelope.original_content, policy=email.policy.default)
        name, address = email.utils.parseaddr(str(message['From']))
        body = message.get_body(preferencelist=('plain',))
        attachments = [{'name': part.get_filename(), 'type': part.get_content_type(),
                        'bytes': base64.b64encode(part.get_payload(decode=True)).decode()}
                       for part in message.iter_attachments()]
        with open(base + '.json', 'w') as f:
            json.dump({'mail_from': envelope.mail_from, 'rcpt_tos': envelope.rcpt_tos,
                       'user': session.auth_data.login.decode()
                       if session.auth_data is not None else None,
                       'subject': str(message['Subject']), 'from_name': name,
                       'from_address': address, 'to': str(message['To']),
                       'body': body.get_content().replace('\r\n', '\n')
                       if body is not None else None,
                       'attachments': attachments}, f)
        os.rename(base + '.eml.part', base + '.eml')
        return '250 OK'


def authenticator(server, session, envelope, mechanism, auth_data):
    ok = (isinstance(auth_data, LoginPassword) and
          auth_data.login.decode() == options.user and
          auth_data.password.decode() == options.password)
    return AuthResult(success=ok, handled=False, auth_data=auth_data)


def main():
    context = None
    if options.tls_cert:
        context = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        context.load_cert_chain(options.tls_cert, options.tls_key)
    kwargs = {'hostname': 'localhost', 'ident': 'orvane-test-smtp'}
    if options.starttls:
        kwargs.update(tls_context=context, require_starttls=True)
    if options.user:
        kwargs.update(authenticator=authenticator, auth_required=True,
                      auth_exclude_mechanism=['PLAIN'],
                      # implicit TLS is TLS from the start; aiosmtpd only knows STARTTLS
                      auth_require_tls=not options.implicit_tls)
    loop = asyncio.new_event_loop()
    asyncio.set_event_loop(loop)
    server = loop.run_until_complete(loop.create_server(
        lambda: SMTP(Keeper(), loop=loop, **kwargs), host='127.0.0.1', port=0,
        ssl=context if options.implicit_tls else None))
    port = server.sockets[0].getsockname()[1]
    loop.add_signal_handler(signal.SIGTERM, loop.stop)
    print('listening on 127.0.0.1:%d' % port, flush=True)
    loop.run_forever()
    server.close()
    loop.run_until_complete(server.wait_closed())


if __name__ == '__main__':
    main()
