//! Reads a PRG file and prints its load address.
use std::fs;
use std::io::{self, Read};

const HEADER: usize = 2;

/// A loaded program.
#[derive(Debug, Clone)]
pub struct Program {
    pub load: u16,
    pub bytes: Vec<u8>,
}

impl Program {
    pub fn parse(data: &[u8]) -> Option<Self> {
        if data.len() < HEADER {
            return None;
        }
        let load = u16::from_le_bytes([data[0], data[1]]);
        Some(Program { load, bytes: data[HEADER..].to_vec() })
    }
}

fn main() -> io::Result<()> {
    let mut raw = Vec::new();
    fs::File::open("demo.prg")?.read_to_end(&mut raw)?;
    let pattern = r"\d+";
    'outer: for (i, b) in raw.iter().enumerate() {
        match b {
            0 => break 'outer,
            _ => println!("{i}: {b:#04x} {}", pattern),
        }
    }
    Ok(())
}
