#!/usr/bin/env python3
"""A loopback TCP relay for the flaky-download benchmark.

Forwards every connection to UPSTREAM_PORT on 127.0.0.1 and, when RESET_BYTES
is above 0, resets the connection (TCP RST) once that many bytes have gone
from the server to the client on it, as a dropping Wi-Fi or mobile link
would. Prints the port it listens on, then keeps the total of bytes sent to
clients in COUNT_FILE, rewritten after every connection.

usage: reset_relay.py UPSTREAM_PORT RESET_BYTES COUNT_FILE
"""

import select
import socket
import struct
import sys
import threading

upstream_port = int(sys.argv[1])
reset_bytes = int(sys.argv[2])
count_file = sys.argv[3]
total = 0
total_lock = threading.Lock()


def add_to_total(count):
    global total
    with total_lock:
        total += count
        with open(count_file, "w") as out:
            out.write(f"{total}\n")


def reset(sock):
    # Linger with a zero time makes close() send RST instead of FIN.
    sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
    sock.close()


def relay(client):
    server = socket.create_connection(("127.0.0.1", upstream_port))
    sent = 0
    try:
        # One thread per connection, both directions in it: a socket that
        # another thread is reading from would not reset on close.
        while True:
            readable, _, _ = select.select([client, server], [], [])
            if client in readable:
                data = client.recv(65536)
                if not data:
                    break
                server.sendall(data)
            if server in readable:
                want = 262144 if reset_bytes <= 0 else min(262144, reset_bytes - sent)
                data = server.recv(want)
                if not data:
                    break
                client.sendall(data)
                sent += len(data)
                if 0 < reset_bytes <= sent:
                    reset(client)
                    break
    except OSError:
        pass
    finally:
        server.close()
        client.close()
        add_to_total(sent)


def main():
    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    add_to_total(0)
    print(listener.getsockname()[1], flush=True)
    while True:
        client, _ = listener.accept()
        threading.Thread(target=relay, args=(client,), daemon=True).start()


main()
