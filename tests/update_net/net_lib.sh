# The updater tests' private network: sourced by a test script, which calls
#
#   update_net_enter "$0" "$@"      # first thing; re-runs the script inside
#                                   # private mount and network namespaces
#   update_net_start DIR            # test CA, certificates, hosts, server
#   update_net_stop                 # server and wine server ended, the
#                                   # Wine profile's overlay undone
#
# Inside, only loopback exists; the four approved hosts (and other.test) map
# to 127.0.0.1 through a hosts file bind-mounted over /etc/hosts, and the
# system's CA bundle is replaced by one that holds only a CA made now. The
# scripted server (update_server.py) listens on 127.0.0.1:443 and reads its
# routes from DIR/server/scenario.json; every request lands in
# DIR/server/requests.log. Nothing here reaches beyond loopback.
#
# Wine's sockets are made by its wine server, so a server started outside
# would connect to the outer network: update_net_start also gives the tests a
# private prefix (an overlay over $WINEPREFIX, the bench's) whose wine server
# starts here, inside the private network. Xvfb stays reachable through its
# socket file.
#
# Needs root (namespaces, port 443, mounts): unshare (util-linux), ip
# (iproute2), openssl, python3, wine.

update_net_hosts=(api.github.com github.com objects.githubusercontent.com release-assets.githubusercontent.com)
update_net_server_pid=""
update_net_wineserver=""
update_net_prefix_mount=""

update_net_enter() {
    local script="$1"
    shift
    if [[ -z "${TAVRIN_UPDATE_NETNS:-}" ]]; then
        export TAVRIN_UPDATE_NETNS=1
        exec unshare --mount --net --propagation private -- bash "$script" "$@"
    fi
    ip link set lo up
}

# Writes the test CA and two server certificates into DIR: "approved" for the
# four hosts, "other" for a name outside them.
update_net_make_pki() {
    local pki="$1" san="" host
    mkdir -p "$pki"
    for host in "${update_net_hosts[@]}"; do san+="${san:+,}DNS:$host"; done
    openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "/CN=tavrin test CA" \
        -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" \
        -keyout "$pki/ca.key" -out "$pki/ca.pem" 2>/dev/null
    local name names
    for name in approved other; do
        [[ $name == approved ]] && names="$san" || names="DNS:other.test"
        openssl req -newkey rsa:2048 -nodes -subj "/CN=${name}" -keyout "$pki/$name.key" -out "$pki/$name.csr" 2>/dev/null
        printf 'subjectAltName=%s\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n' "$names" >"$pki/$name.ext"
        openssl x509 -req -in "$pki/$name.csr" -CA "$pki/ca.pem" -CAkey "$pki/ca.key" -CAcreateserial -days 2 \
            -extfile "$pki/$name.ext" -out "$pki/$name.pem" 2>/dev/null
    done
}

update_net_start() {
    local dir="$1" here
    here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
    mkdir -p "$dir/server"
    update_net_make_pki "$dir/pki"
    {
        echo "127.0.0.1 localhost"
        local host
        for host in "${update_net_hosts[@]}" other.test; do echo "127.0.0.1 $host"; done
    } >"$dir/hosts"
    mount --bind "$dir/hosts" /etc/hosts
    mount --bind "$dir/pki/ca.pem" /etc/ssl/certs/ca-certificates.crt
    if [[ -n "${WINEPREFIX:-}" ]]; then
        mkdir -p "$dir/prefix-upper" "$dir/prefix-work" "$dir/prefix"
        # The registry files in the private layer from the start: the bench's
        # own wine server may rewrite its copies while the tests run.
        cp "$WINEPREFIX"/*.reg "$dir/prefix-upper/"
        mount -t overlay overlay \
            -o "lowerdir=$WINEPREFIX,upperdir=$dir/prefix-upper,workdir=$dir/prefix-work" "$dir/prefix"
        update_net_prefix_mount="$dir/prefix"
        export WINEPREFIX="$dir/prefix"
        wineserver -p >"$dir/wineserver.log" 2>&1
        update_net_wineserver=1
    fi
    rm -f "$dir/server/ready" "$dir/server/requests.log"
    echo '{}' >"$dir/server/scenario.json"
    /usr/bin/python3 "$here/update_server.py" "$dir/server" "$dir/pki" >"$dir/server.log" 2>&1 &
    update_net_server_pid=$!
    local tries=0
    while [[ ! -s "$dir/server/ready" ]]; do
        if ! kill -0 "$update_net_server_pid" 2>/dev/null || ((++tries > 100)); then
            echo "update-net: the test server did not start (see $dir/server.log)" >&2
            return 1
        fi
        sleep 0.1
    done
}

update_net_stop() {
    if [[ -n "$update_net_wineserver" ]]; then
        wineserver -k >/dev/null 2>&1 || true
        wineserver -w >/dev/null 2>&1 || true
        update_net_wineserver=""
    fi
    # The overlay goes with the wine server that used it, so that the folder
    # under it can be removed without reaching the bench's own profile.
    if [[ -n "$update_net_prefix_mount" ]]; then
        umount "$update_net_prefix_mount" 2>/dev/null || true
        update_net_prefix_mount=""
    fi
    if [[ -n "$update_net_server_pid" ]]; then
        kill "$update_net_server_pid" 2>/dev/null || true
        wait "$update_net_server_pid" 2>/dev/null || true
        update_net_server_pid=""
    fi
}
