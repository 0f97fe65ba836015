"""Serves the built page on the loopback interface for the bare engine, as the program serves it:
every path that names no file is answered with index.html, so that the page's own routes load it.

    python3 bench/whole/serve.py DIST_FOLDER PORT_FILE

Binds a free port on 127.0.0.1, writes its number to PORT_FILE and serves until it is stopped."""

import functools
import http.server
import os
import sys


class PageHandler(http.server.SimpleHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def send_head(self):
        path = self.translate_path(self.path)
        if not os.path.isfile(path):
            self.path = "/index.html"
        return super().send_head()

    def log_message(self, *args):
        pass


def main(folder, port_file):
    handler = functools.partial(PageHandler, directory=folder)
    with http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler) as server:
        with open(port_file + ".part", "w") as file:
            file.write(str(server.server_address[1]))
        os.replace(port_file + ".part", port_file)
        server.serve_forever()


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
