-- Wireshark dissector for the Velqor configuration protocol (UDP port 1901).
--
--   tshark -X lua_script:velqor.lua -r capture.pcap -V
--   wireshark -X lua_script:velqor.lua capture.pcap
--
-- or copy it to ~/.local/lib/wireshark/plugins/ to load it every time.
--
-- Every datagram is one frame: lead byte (0xAA request, 0x55 reply), length
-- (big-endian: command byte to last payload byte), command, payload and a
-- checksum (low 8 bits of the sum of the command and payload bytes). Numbers
-- inside payloads are little-endian; IPv4 addresses are stored d,c,b,a.

local velqor = Proto("velqor", "Velqor configuration protocol")

local CONFIG_PORT = 1901
local LEAD_REQUEST = 0xAA
local LEAD_REPLY = 0x55

local CMD_SEARCH = 0x02
local CMD_READ_NET = 0x03
local CMD_WRITE_NET = 0x04
local CMD_FACTORY_RESET = 0x06
local CMD_DEVICE_PARAMS = 0x09
local CMD_WRITE_MAC = 0x0F

local PARAM_OP_READ = 0x8001
local PARAM_OP_WRITE = 0x8002

local NET_RECORD_SIZE = 300
local CONNECTION_COUNT = 8
local CONNECTION_ENTRY_SIZE = 34
local TARGET_ADDRESS_FIELD = 30
local SEARCH_NAME_OFFSET = 22
local FRAME_DATA_OFFSET = 10

local LEADS = { [LEAD_REQUEST] = "request", [LEAD_REPLY] = "reply" }

local COMMANDS = {
    [CMD_SEARCH] = "CMD_SEARCH",
    [CMD_READ_NET] = "CMD_READ_NET",
    [CMD_WRITE_NET] = "CMD_WRITE_NET",
    [CMD_FACTORY_RESET] = "CMD_FACTORY_RESET",
    [CMD_DEVICE_PARAMS] = "CMD_DEVICE_PARAMS",
    [CMD_WRITE_MAC] = "CMD_WRITE_MAC",
}

local OPERATIONS = { [PARAM_OP_READ] = "PARAM_OP_READ", [PARAM_OP_WRITE] = "PARAM_OP_WRITE" }

local PARAM_NAMES = {
    [42] = "PARAM_MODBUS_ADDR",
    [248] = "PARAM_TEMP_UPPER",
    [249] = "PARAM_TEMP_LOWER",
    [250] = "PARAM_TEMP_HYST",
    [252] = "PARAM_TEMP_CALIB",
    [257] = "PARAM_TEMP_UPPER_RELAY",
    [258] = "PARAM_TEMP_LOWER_RELAY",
    [259] = "PARAM_HUM_UPPER",
    [260] = "PARAM_HUM_LOWER",
    [261] = "PARAM_HUM_HYST",
    [263] = "PARAM_HUM_CALIB",
    [268] = "PARAM_HUM_UPPER_RELAY",
    [269] = "PARAM_HUM_LOWER_RELAY",
}

-- Value type by identifier; the length byte never decides how a value is read.
local PARAM_TYPES = {
    [42] = "u8",
    [248] = "float",
    [249] = "float",
    [250] = "float",
    [252] = "float",
    [257] = "u8",
    [258] = "u8",
    [259] = "float",
    [260] = "float",
    [261] = "float",
    [263] = "float",
    [268] = "u8",
    [269] = "u8",
}
local PARAM_VALUE_LENGTH = { float = 4, u8 = 1 }

local RELAY_PARAMS = { [257] = true, [258] = true, [268] = true, [269] = true }
local RELAY_LINKS = { [0] = "none", [1] = "1", [2] = "2", [255] = "none selected" }

local WORK_MODES = { [0x53] = "server", [0x43] = "client" }
local WRITE_STATUS = { [1] = "taken" }
local CHECKSUM_STATUS = { [0] = "Bad", [1] = "Good" }

local CONNECTION_NAMES = { [0] = "Modbus-TCP" }
for k = 1, CONNECTION_COUNT - 1 do
    CONNECTION_NAMES[k] = "Server " .. (k + 1)
end

local f = {
    lead = ProtoField.uint8("velqor.lead", "Lead", base.HEX, LEADS),
    length = ProtoField.uint16("velqor.length", "Length", base.DEC),
    command = ProtoField.uint8("velqor.command", "Command", base.HEX, COMMANDS),
    mac = ProtoField.ether("velqor.mac", "MAC"),
    payload = ProtoField.bytes("velqor.payload", "Payload"),
    checksum = ProtoField.uint8("velqor.checksum", "Checksum", base.HEX),
    checksum_calculated = ProtoField.uint8("velqor.checksum.calculated", "Calculated checksum", base.HEX),
    checksum_status = ProtoField.uint8("velqor.checksum.status", "Checksum status", base.DEC, CHECKSUM_STATUS),

    search_unread = ProtoField.bytes("velqor.search.unread", "Unread bytes"),
    address = ProtoField.ipv4("velqor.search.address", "Address"),
    firmware = ProtoField.uint16("velqor.search.firmware", "Firmware version", base.DEC),
    search_reserved = ProtoField.bytes("velqor.search.reserved", "Unread bytes"),
    name = ProtoField.string("velqor.search.name", "Name"),
    name_raw = ProtoField.bytes("velqor.search.name_raw", "Name bytes (code page 936)"),

    ip_mode = ProtoField.uint8("velqor.net.ipMode", "ipMode", base.HEX),
    ip_mode_static = ProtoField.bool("velqor.net.ipMode.static", "Static IP", 8, { "static", "DHCP/automatic" }, 0x80),
    static_ip = ProtoField.ipv4("velqor.net.staticIp", "staticIp"),
    gateway = ProtoField.ipv4("velqor.net.gateway", "gateway"),
    subnet_mask = ProtoField.ipv4("velqor.net.subnetMask", "subnetMask"),
    carried_a = ProtoField.bytes("velqor.net.carriedA", "carriedA"),
    max_connections = ProtoField.uint8("velqor.net.maxConnections", "maxConnections", base.DEC),
    connection = ProtoField.uint8("velqor.net.connection", "Connection entry", base.DEC),
    local_port = ProtoField.uint16("velqor.net.localPort", "localPort", base.DEC),
    target_port = ProtoField.uint16("velqor.net.targetPort", "targetPort", base.DEC),
    target_address = ProtoField.string("velqor.net.targetAddress", "targetAddress"),
    target_address_field = ProtoField.bytes("velqor.net.targetAddressField", "targetAddress field"),
    work_mode = ProtoField.uint8("velqor.net.workMode", "workMode", base.HEX, WORK_MODES),
    carried_b = ProtoField.bytes("velqor.net.carriedB", "carriedB"),
    write_status = ProtoField.uint8("velqor.net.writeStatus", "Write status", base.DEC, WRITE_STATUS),

    new_mac = ProtoField.ether("velqor.newMac", "New MAC"),

    operation = ProtoField.uint16("velqor.param.operation", "Operation", base.HEX, OPERATIONS),
    count = ProtoField.uint8("velqor.param.count", "Count", base.DEC),
    param_id = ProtoField.uint16("velqor.param.id", "Identifier", base.DEC, PARAM_NAMES),
    param_length = ProtoField.uint8("velqor.param.length", "Value length", base.DEC),
    param_float = ProtoField.float("velqor.param.float", "Value"),
    param_u8 = ProtoField.uint8("velqor.param.u8", "Value", base.DEC),
    param_unexamined = ProtoField.bytes("velqor.param.unexamined", "Not examined"),
}
velqor.fields = f

local ef = {
    bad_checksum = ProtoExpert.new("velqor.checksum.bad", "Bad checksum", expert.group.CHECKSUM, expert.severity.ERROR),
    short_frame = ProtoExpert.new("velqor.short", "Too short for its fields", expert.group.MALFORMED, expert.severity.ERROR),
    bad_lead = ProtoExpert.new("velqor.lead.unknown", "Unknown lead byte", expert.group.PROTOCOL, expert.severity.WARN),
    length_mismatch = ProtoExpert.new("velqor.length.mismatch", "Length field disagrees with the datagram", expert.group.PROTOCOL, expert.severity.WARN),
    element_overrun = ProtoExpert.new("velqor.param.overrun", "Element runs past the end of the block", expert.group.MALFORMED, expert.severity.ERROR),
    length_byte = ProtoExpert.new("velqor.param.length.unusual", "Length byte differs from the identifier's type", expert.group.PROTOCOL, expert.severity.NOTE),
    unknown_id = ProtoExpert.new("velqor.param.id.unknown", "Unknown identifier, skipped by its length byte", expert.group.UNDECODED, expert.severity.NOTE),
    refused = ProtoExpert.new("velqor.net.refused", "The module did not take the parameters", expert.group.RESPONSE_CODE, expert.severity.WARN),
}
velqor.experts = ef

local function format_mac(range)
    local parts = {}
    for i = 0, range:len() - 1 do
        parts[#parts + 1] = string.format("%02X", range(i, 1):uint())
    end
    return table.concat(parts, "-")
end

-- d,c,b,a on the wire: the last byte is the first octet of the dotted text.
local function format_address(range)
    return string.format("%d.%d.%d.%d", range(3, 1):uint(), range(2, 1):uint(), range(1, 1):uint(), range(0, 1):uint())
end

-- The bytes of a field up to its first zero (or all of them).
local function text_length(range)
    for i = 0, range:len() - 1 do
        if range(i, 1):uint() == 0 then
            return i
        end
    end
    return range:len()
end

-- The text of a field up to its first zero, decoded from code page 936.
-- TvbRange:string() cuts the decoded text to the byte count of the code page
-- 936 bytes; stringz() does not, and is used where the zero is there.
local function decode_text(range)
    local n = text_length(range)
    if n == 0 then
        return ""
    elseif n < range:len() then
        return range:stringz(ENC_GB18030)
    end
    return range:string(ENC_GB18030)
end

local function add_text(tree, field, raw_field, range)
    local n = text_length(range)
    if n == 0 then
        tree:add(field, range, "")
    else
        tree:add_packet_field(field, range(0, n), ENC_GB18030)
    end
    if raw_field then
        tree:add(raw_field, range)
    end
end

-- Fields of the datagram lie between the command byte and the checksum; a field
-- that needs more than `limit` bytes is not read at all.
local function fits(limit, offset, size)
    return offset + size <= limit
end

local function dissect_search_reply(tvb, tree, limit)
    -- Address, MAC and firmware version are needed; the unread bytes after them
    -- and the name may be missing.
    if not fits(limit, 18, 2) then
        tree:add_proto_expert_info(ef.short_frame, "Search reply shorter than its fields")
        return ""
    end
    tree:add(f.search_unread, tvb(4, 4))
    tree:add_le(f.address, tvb(8, 4))
    tree:add(f.mac, tvb(12, 6))
    tree:add_le(f.firmware, tvb(18, 2))
    if fits(limit, 20, 2) then
        tree:add(f.search_reserved, tvb(20, 2))
    end
    local name = ""
    if limit > SEARCH_NAME_OFFSET then
        -- The name ends at its zero byte or at the checksum.
        local range = tvb(SEARCH_NAME_OFFSET, limit - SEARCH_NAME_OFFSET)
        local n = text_length(range)
        if n > 0 then
            name = decode_text(range)
            tree:add_packet_field(f.name, range(0, n), ENC_GB18030)
            tree:add(f.name_raw, range(0, n))
        else
            tree:add(f.name, range(0, 1), "")
        end
    end
    return string.format("%s %s fw %d \"%s\"", format_address(tvb(8, 4)), format_mac(tvb(12, 6)),
        tvb(18, 2):le_uint(), name)
end

local function dissect_net_record(tvb, tree, limit)
    local base_offset = FRAME_DATA_OFFSET
    local available = limit - base_offset
    if available < NET_RECORD_SIZE then
        tree:add_proto_expert_info(ef.short_frame,
            string.format("Network record cut short: %d of %d bytes", math.max(available, 0), NET_RECORD_SIZE))
        if available <= 0 then
            return ""
        end
    end
    local record = tree:add(velqor, tvb(base_offset, math.min(available, NET_RECORD_SIZE)), "Network record")
    local function at(offset, size)
        if fits(available, offset, size) then
            return tvb(base_offset + offset, size)
        end
        return nil
    end

    local r = at(0, 1)
    if r then
        local mode = record:add(f.ip_mode, r)
        mode:add(f.ip_mode_static, r)
        mode:append_text(bit.band(r:uint(), 0x80) ~= 0 and " (static)" or " (DHCP/automatic)")
    end
    r = at(1, 4)
    if r then record:add_le(f.static_ip, r) end
    r = at(5, 4)
    if r then record:add_le(f.gateway, r) end
    r = at(9, 4)
    if r then record:add_le(f.subnet_mask, r) end
    r = at(13, 6)
    if r then record:add(f.carried_a, r) end
    r = at(19, 1)
    if r then record:add(f.max_connections, r) end

    for k = 0, CONNECTION_COUNT - 1 do
        local entry_offset = 20 + CONNECTION_ENTRY_SIZE * k
        local entry = at(entry_offset, CONNECTION_ENTRY_SIZE)
        if not entry then
            break
        end
        local address = entry(4, TARGET_ADDRESS_FIELD)
        local sub = record:add(velqor, entry, string.format("Connection %d (%s): %d -> %s:%d", k, CONNECTION_NAMES[k],
            entry(0, 2):le_uint(), decode_text(address),
            entry(2, 2):le_uint()))
        sub:add(f.connection, entry(0, 0), k):set_generated()
        sub:add_le(f.local_port, entry(0, 2))
        sub:add_le(f.target_port, entry(2, 2))
        add_text(sub, f.target_address, f.target_address_field, address)
    end

    r = at(292, 1)
    if r then record:add(f.work_mode, r) end
    r = at(293, 7)
    if r then record:add(f.carried_b, r) end

    local ip = at(1, 4)
    return ip and ("staticIp " .. format_address(ip)) or ""
end

local function param_value_text(id, range, kind)
    if kind == "float" then
        return string.format("%g", range:le_float())
    end
    local value = range:uint()
    if RELAY_PARAMS[id] then
        return string.format("%d (%s)", value, RELAY_LINKS[value] or "other")
    end
    return tostring(value)
end

-- Elements with identifier, length byte and value (write request, read reply).
local function dissect_param_elements(tvb, tree, start, size, count)
    local p = 0
    for i = 1, count do
        if p + 3 > size then
            tree:add_proto_expert_info(ef.element_overrun,
                string.format("Element %d of %d does not fit in the block", i, count))
            return
        end
        local id = tvb(start + p, 2):le_uint()
        local length = tvb(start + p + 2, 1):uint()
        local kind = PARAM_TYPES[id]
        local value_size = kind and PARAM_VALUE_LENGTH[kind] or 0
        local name = PARAM_NAMES[id] or "unknown"
        if p + 3 + math.max(length, value_size) > size then
            local element = tree:add(velqor, tvb(start + p, size - p), string.format("Element %d: %s (%d)", i, name, id))
            element:add_le(f.param_id, tvb(start + p, 2))
            element:add(f.param_length, tvb(start + p + 2, 1))
            element:add_proto_expert_info(ef.element_overrun)
            return
        end
        local element = tree:add(velqor, tvb(start + p, 3 + math.max(length, value_size)), string.format("Element %d: %s (%d)", i, name, id))
        element:add_le(f.param_id, tvb(start + p, 2))
        element:add(f.param_length, tvb(start + p + 2, 1))
        if kind then
            local value = tvb(start + p + 3, value_size)
            if kind == "float" then
                element:add_le(f.param_float, value)
            else
                element:add(f.param_u8, value)
            end
            element:append_text(" = " .. param_value_text(id, value, kind))
            if length ~= value_size then
                element:add_proto_expert_info(ef.length_byte,
                    string.format("Length byte %d, the type needs %d", length, value_size))
            end
        else
            element:add_proto_expert_info(ef.unknown_id)
        end
        p = p + 3 + length
    end
end

local function dissect_param_block(tvb, tree, lead, limit)
    local length_field = tvb(1, 2):uint()
    local start = FRAME_DATA_OFFSET
    -- As long as the length field says (it counts the command and the MAC), but
    -- never past the checksum.
    local size = math.min(length_field - 7, limit - start)
    if size < 3 then
        tree:add_proto_expert_info(ef.short_frame, "Parameter block shorter than its header")
        return ""
    end
    local block = tree:add(velqor, tvb(start, size), "Parameter block")
    local operation = tvb(start, 2):le_uint()
    local count = tvb(start + 2, 1):uint()
    block:add_le(f.operation, tvb(start, 2))
    block:add(f.count, tvb(start + 2, 1))
    local info = string.format("%s count %d", OPERATIONS[operation] or string.format("0x%04X", operation), count)

    if operation == PARAM_OP_READ and lead == LEAD_REQUEST then
        for i = 1, count do
            local p = 3 + 2 * (i - 1)
            if p + 2 > size then
                block:add_proto_expert_info(ef.element_overrun,
                    string.format("Identifier %d of %d does not fit in the block", i, count))
                break
            end
            block:add_le(f.param_id, tvb(start + p, 2))
        end
    elseif operation == PARAM_OP_READ or (operation == PARAM_OP_WRITE and lead == LEAD_REQUEST) then
        dissect_param_elements(tvb, block, start + 3, size - 3, count)
    elseif size > 3 then
        block:add(f.param_unexamined, tvb(start + 3, size - 3))
    end
    return info
end

function velqor.dissector(tvb, pinfo, tree)
    local n = tvb:len()
    if n == 0 then
        return 0
    end
    pinfo.cols.protocol = "Velqor"
    local root = tree:add(velqor, tvb(), "Velqor configuration protocol")

    local lead = tvb(0, 1):uint()
    root:add(f.lead, tvb(0, 1))
    if not LEADS[lead] then
        root:add_proto_expert_info(ef.bad_lead)
    end
    if n < 5 then
        root:add_proto_expert_info(ef.short_frame, "Shorter than an envelope (5 bytes)")
        pinfo.cols.info = "Fragment"
        return n
    end

    local length_field = tvb(1, 2):uint()
    local length_item = root:add(f.length, tvb(1, 2))
    if length_field ~= n - 4 then
        length_item:add_proto_expert_info(ef.length_mismatch,
            string.format("Length field %d, datagram holds %d", length_field, n - 4))
    end
    local command = tvb(3, 1):uint()
    root:add(f.command, tvb(3, 1))

    -- Payload fields end before the checksum byte.
    local limit = n - 1
    local detail = ""
    if LEADS[lead] then
        if command ~= CMD_SEARCH and fits(limit, 4, 6) then
            root:add(f.mac, tvb(4, 6))
        end
        if command == CMD_SEARCH then
            if lead == LEAD_REPLY then
                detail = dissect_search_reply(tvb, root, limit)
            end
        elseif command == CMD_READ_NET or command == CMD_WRITE_NET then
            if (command == CMD_READ_NET) == (lead == LEAD_REPLY) then
                detail = dissect_net_record(tvb, root, limit)
            elseif command == CMD_WRITE_NET and fits(limit, FRAME_DATA_OFFSET, 1) then
                local status = tvb(FRAME_DATA_OFFSET, 1)
                local item = root:add(f.write_status, status)
                if status:uint() ~= 1 then
                    item:append_text(" (refused)")
                    item:add_proto_expert_info(ef.refused)
                end
                detail = string.format("status %d", status:uint())
            end
        elseif command == CMD_DEVICE_PARAMS then
            detail = dissect_param_block(tvb, root, lead, limit)
        elseif command == CMD_WRITE_MAC and lead == LEAD_REQUEST and fits(limit, FRAME_DATA_OFFSET, 6) then
            root:add(f.new_mac, tvb(FRAME_DATA_OFFSET, 6))
            detail = "new MAC " .. format_mac(tvb(FRAME_DATA_OFFSET, 6))
        elseif not COMMANDS[command] and limit > 4 then
            root:add(f.payload, tvb(4, limit - 4))
        end
        if command ~= CMD_SEARCH and detail == "" and fits(limit, 4, 6) then
            detail = format_mac(tvb(4, 6))
        elseif command ~= CMD_SEARCH and fits(limit, 4, 6) then
            detail = format_mac(tvb(4, 6)) .. " " .. detail
        end
    end

    local sum = 0
    for i = 3, n - 2 do
        sum = sum + tvb(i, 1):uint()
    end
    sum = sum % 256
    local checksum = tvb(n - 1, 1):uint()
    local checksum_item = root:add(f.checksum, tvb(n - 1, 1))
    root:add(f.checksum_calculated, tvb(n - 1, 1), sum):set_generated()
    local good = sum == checksum
    root:add(f.checksum_status, tvb(n - 1, 1), good and 1 or 0):set_generated()
    if good then
        checksum_item:append_text(" [correct]")
    else
        checksum_item:append_text(string.format(" [incorrect, should be 0x%02x]", sum))
        checksum_item:add_proto_expert_info(ef.bad_checksum,
            string.format("Bad checksum 0x%02x, should be 0x%02x", checksum, sum))
    end

    local info = string.format("%s %s", LEADS[lead] and (LEADS[lead]:gsub("^%l", string.upper)) or string.format("Lead 0x%02X", lead),
        COMMANDS[command] or string.format("command 0x%02X", command))
    if detail ~= "" then
        info = info .. " " .. detail
    end
    if not good then
        info = info .. " [bad checksum]"
    end
    pinfo.cols.info = info
    root:append_text(", " .. info)
    return n
end

DissectorTable.get("udp.port"):add(CONFIG_PORT, velqor)
