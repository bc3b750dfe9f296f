/** The host's read_file_metadata answer; every key present, null when absent. */
export interface FileMetadata {
  size: number | null
  modified: number | null
  created: number | null
  colorSpace: string | null
  colorProfile: string | null
  imageWidth: number | null
  imageHeight: number | null
  deviceManufacturer: string | null
  deviceModel: string | null
  lensModel: string | null
  capturedAt: string | null
  focalLength: string | null
  isoSpeed: string | null
  flash: string | null
  aperture: string | null
  meteringMode: string | null
  whiteBalance: string | null
  exposureMode: string | null
  exposureBias: string | null
  exposureTime: string | null
  exposureProgram: string | null
  longitude: string | null
  latitude: string | null
  iptcDescription: string | null
}

export type SortKey = 'name' | 'modified' | 'created' | 'captured' | 'size'
export type SortOrder = 'asc' | 'desc'
export const sortKeys: readonly SortKey[] = ['name', 'modified', 'created', 'captured', 'size']
